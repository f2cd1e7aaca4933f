// Plates: a prop whose mesh is one textured rectangle showing an image file, a movie's frames or
// a drawing's texture.
#include <memory>

#include "UnZip.h"
#include "foundation/DataFileOpen.h"
#include "foundation/ExclusiveAccess.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "platform/PathLayer.h"
#include "scene/Drawing.h"
#include "scene/GuardedImageLoader.h"
#include "scene/Movie.h"
#include "scene/Prop.h"
#include "scene/SceneArchiveMount.h"

namespace qorv {

namespace {

// Without a name the message goes through "%s" and is printed as it stands. With a name the
// message text itself is the format string, so an index passed together with a name must belong to
// a message that takes exactly one string.
void LogProp(unsigned int index, const CHAR8 *name = nullptr) {
    if (name == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_PROP, index), "%s",
                                Log::GetMessageString(E_VYN_CLASS_PROP, index));
    } else {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_PROP, index),
                                Log::GetMessageString(E_VYN_CLASS_PROP, index), name);
    }
}

// Holds the engine mutex, when there is one, for the life of the scope; the mutex is re-entrant
// for its holder, so a plate made inside a frame that holds it goes on.
class PlateLock {
public:
    explicit PlateLock(ExclusiveAccess *mutex) : m_mutex(mutex) {
        // A mutex that could not be acquired is forgotten here, so the destructor releases only
        // what this scope really holds; a null mutex takes the same path.
        if (m_mutex != nullptr && !m_mutex->WaitsUntilAcquiring()) {
            m_mutex = nullptr;
        }
    }
    ~PlateLock() {
        if (m_mutex != nullptr) {
            m_mutex->ReleaseAcquiredAuthority();
        }
    }
    // A copy would release the same acquisition a second time.
    PlateLock(const PlateLock &) = delete;
    PlateLock &operator=(const PlateLock &) = delete;

private:
    ExclusiveAccess *m_mutex;
};

} // namespace

// Sets the picture part to show and, for FIT only, shrinks hsize or vsize in place; TRIM leaves
// the plate's size alone and narrows the u or v range instead. FREE keeps the full 0 to 1 range
// and both sizes.
void Prop::GetValueAspect(E_PROP_IMAGE_ASPECT aspect, FLOAT32 width, FLOAT32 height, FLOAT32 &hsize,
                          FLOAT32 &vsize, FLOAT32 &uMin, FLOAT32 &vMin, FLOAT32 &uMax,
                          FLOAT32 &vMax) {
    uMin = 0.0f;
    vMin = 0.0f;
    uMax = 1.0f;
    vMax = 1.0f;
    // Without both sizes there are no proportions to meet (a driver that keeps no pixels, a
    // flat plate): the picture is stretched.
    if (width <= 0.0f || height <= 0.0f || hsize <= 0.0f || vsize <= 0.0f) {
        return;
    }
    const FLOAT32 plate = hsize / vsize;
    const FLOAT32 image = width / height;
    if (aspect == E_PROP_IMAGE_ASPECT_FIT) {
        // Only one side shrinks, so the plate stays within the size asked for. On a 4 x 2 plate
        // (2.0) a 100 x 100 picture (1.0) gives hsize = 2 * 1 = 2, and a 400 x 100 picture (4.0)
        // gives vsize = 4 / 4 = 1.
        if (image < plate) {
            hsize = vsize * image;
        } else {
            vsize = hsize / image;
        }
    } else if (aspect == E_PROP_IMAGE_ASPECT_TRIM) {
        // The picture is too tall for the plate, so equal strips go from its top and bottom: image
        // 1.0 on plate 2.0 gives d = (1 - 0.5) / 2 = 0.25 and v runs from 0.25 to 0.75. The other
        // branch does the same to the sides; equal proportions give d = 0 and crop nothing.
        if (image < plate) {
            const FLOAT32 d = (1.0f - image / plate) / 2.0f;
            vMin = d;
            vMax = 1.0f - d;
        } else {
            const FLOAT32 d = (1.0f - plate / image) / 2.0f;
            uMin = d;
            uMax = 1.0f - d;
        }
    }
}

// Replaces the prop's node and plate mesh with new ones made from m_picture, so the open methods
// must fill m_picture before they call this. The lock covers the whole exchange, from removing the
// old node to storing the new one.
void Prop::BuildPlate(FLOAT32 hsize, FLOAT32 vsize, FLOAT32 uMin, FLOAT32 vMin, FLOAT32 uMax,
                      FLOAT32 vMax) {
    PlateLock lock(GetExclusiveAccess());
    // The node goes before the mesh it draws, and props hanging under it are detached before it
    // disappears.
    RemoveNode();
    if (m_plateMesh != nullptr) {
        m_plateMesh->drop();
        m_plateMesh = nullptr;
    }
    const FLOAT32 hx = hsize / 2.0f;
    const FLOAT32 hy = vsize / 2.0f;
    const irr::video::SColor white(255, 255, 255, 255);
    // The prop keeps the reference that new gives, apart from the one the scene node takes; the
    // drop above is its counterpart at the next build.
    m_plateMesh = new irr::scene::SMesh;
    // The picture's left edge lies at +x: the plate faces the camera that looks down +z.
    for (const PicturePiece &piece : m_picture.Pieces(uMin, vMin, uMax, vMax)) {
        // Piece corners are fractions of the plate, measured from the picture's top left. With
        // hsize 4, x1 = 0 lies at +2 and x2 = 1 at -2; with vsize 2, y1 = 0 lies at +1.
        // Neighbouring tiles that share a fraction therefore share an edge.
        const FLOAT32 left = hx - piece.x1 * hsize, right = hx - piece.x2 * hsize;
        const FLOAT32 top = hy - piece.y1 * vsize, bottom = hy - piece.y2 * vsize;
        irr::scene::SMeshBuffer *buffer = new irr::scene::SMeshBuffer;
        buffer->Vertices.push_back(
            irr::video::S3DVertex(left, top, 0, 0, 0, 1, white, piece.u1, piece.v1));
        buffer->Vertices.push_back(
            irr::video::S3DVertex(right, top, 0, 0, 0, 1, white, piece.u2, piece.v1));
        buffer->Vertices.push_back(
            irr::video::S3DVertex(right, bottom, 0, 0, 0, 1, white, piece.u2, piece.v2));
        buffer->Vertices.push_back(
            irr::video::S3DVertex(left, bottom, 0, 0, 0, 1, white, piece.u1, piece.v2));
        // Two triangles share the diagonal from top left to bottom right. Their winding decides
        // which side is visible, because Irrlicht culls back faces by default; reversing it would
        // hide the plate from the side where +x is on the left.
        const irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};
        for (irr::u16 index : indices) {
            buffer->Indices.push_back(index);
        }
        buffer->Material.setTexture(0, piece.texture);
        if (piece.clampEdges) {
            // A tile filtered at its edge takes its neighbour's pixels, not its own far side's.
            buffer->Material.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
            buffer->Material.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
        }
        // The mesh's own box, worked out after the loop, is the union of its buffers' boxes, so
        // each of these has to be up to date first.
        buffer->recalculateBoundingBox();
        m_plateMesh->addMeshBuffer(buffer);
        buffer->drop(); // the mesh holds it
    }
    m_plateMesh->recalculateBoundingBox();
    irr::scene::IMeshSceneNode *node = m_sceneManager->addMeshSceneNode(
        m_plateMesh, nullptr, -1, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 0),
        irr::core::vector3df(1, 1, 1));
    if (node == nullptr) {
        return;
    }
    // The scene manager keeps its own reference; this one keeps the pointer in m_node valid until
    // the prop gives it up.
    node->grab();
    // With lighting off and white vertices the picture shows in its own colours, whatever lights
    // the scene has.
    node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    m_node = node;
}

// Checks the name, finds the picture (a plain file or an image inside an archive), fits it to the
// plate and builds the mesh. The old node is replaced only in BuildPlate, after the picture has
// loaded.
std::int32_t Prop::openimageplate(const CHAR8 *fileName, FLOAT32 hsize, FLOAT32 vsize,
                                  E_PROP_IMAGE_ASPECT aspect) {
    QORV_TRY
    if (fileName == nullptr) {
        LogProp(4);
        return -1;
    }
    if (const platform::ReadRefusal refusal = DataFileRefusal(fileName, "Prop");
        refusal != platform::ReadRefusal::None) {
        // Message 5 is for a missing file only; the other refusals return -1 without a message
        // from this method.
        if (refusal == platform::ReadRefusal::Missing)
            LogProp(5, fileName);
        return -1;
    }
    m_picture = ShownPicture();
    if (m_sceneManager == nullptr || m_videoDriver == nullptr) {
        LogProp(6, fileName);
        return -1;
    }
    irr::io::path loadPath(platform::SystemPathNarrow(fileName).c_str());
    std::shared_ptr<SceneArchiveMount> mount;
    // For an archive the path becomes that of the image member found inside it. If no image is
    // found or the mount fails, loadPath stays the archive's own path and the load below decides
    // the outcome.
    if (IsArchiveFileA(fileName)) {
        UnZip unzip;
        CSTRING member;
        if (unzip.AnalyzeImageInZipFile(fileName, member, E_PATH_TYPE_STORED_NAME)) {
            mount = SceneArchiveMount::Open(m_sceneManager->getFileSystem(), fileName);
            if (mount != nullptr) {
                loadPath = mount->MemberPath(member.c_str());
            }
        }
    }
    // The picture may have been read ahead of the line, and a big one made into tiles.
    const ShownPicture picture = mount != nullptr
                                     ? LoadGuardedPicture(m_videoDriver, mount->Archive(), loadPath)
                                     : LoadGuardedPicture(m_videoDriver, loadPath);
    if (picture.Empty()) {
        LogProp(6, loadPath.c_str());
        return -1;
    }
    m_picture = picture;
    const irr::core::dimension2du size = picture.Size();
    FLOAT32 uMin = 0.0f, vMin = 0.0f, uMax = 1.0f, vMax = 1.0f;
    // hsize and vsize are this call's own copies, so a FIT plate reaches BuildPlate already
    // shrunk.
    GetValueAspect(aspect, static_cast<FLOAT32>(size.Width), static_cast<FLOAT32>(size.Height),
                   hsize, vsize, uMin, vMin, uMax, vMax);
    BuildPlate(hsize, vsize, uMin, vMin, uMax, vMax);
    // Set after BuildPlate because the material belongs to the new node, which may be null. The
    // alpha material lets transparent pixels show the scene behind; Irrlicht's Burning's Video
    // software driver keeps the default material.
    if (m_node != nullptr && m_videoDriver->getDriverType() != irr::video::EDT_BURNINGSVIDEO) {
        m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    }
    // The mount stays local until now, so a failed load leaves m_archive as it was.
    if (mount != nullptr) {
        m_archive = mount;
    }
    return 0;
    QORV_CATCH("Prop::openimageplate(const char* fileName, float hsize, float vsize, "
               "E_PROP_IMAGE_ASPECT aspect)")
}

std::int32_t Prop::openmovieplate(const CHAR8 *movieName, FLOAT32 hsize, FLOAT32 vsize) {
    QORV_TRY
    if (movieName == nullptr) {
        LogProp(7);
        return -1;
    }
    m_picture = ShownPicture();
    // The search is limited to movies made by the script, which is what makes the static_cast
    // below valid.
    QorvObject *object =
        GetQorvObjectByName(movieName, E_QORVOBJECT_CLASS_MOVIE, E_QORVOBJECT_AUTHOR_SCRIPT);
    if (object == nullptr) {
        LogProp(9, movieName);
        return -1;
    }
    Movie *movie = static_cast<Movie *>(object);
    m_picture.texture = movie->GetTexture();
    if (m_picture.texture == nullptr || m_sceneManager == nullptr) {
        LogProp(8, movieName);
        return -1;
    }
    // Redirected only once the texture and scene manager are known to exist, so a failed open
    // leaves the movie's output alone.
    movie->RedirectOutput(E_MOVIE_REDIRECT_MOVIEPLATE);
    // The plate shows the texture from 0 to the movie's U and V, not to 1, as frames need not fill
    // the whole texture.
    BuildPlate(hsize, vsize, 0.0f, 0.0f, movie->GetU(), movie->GetV());
    return 0;
    QORV_CATCH("Prop::openmovieplate(const char* movieName, float hsize, float vsize)")
}

std::int32_t Prop::opendrawingplate(const CHAR8 *drawingName, FLOAT32 hsize, FLOAT32 vsize) {
    QORV_TRY
    if (drawingName == nullptr) {
        LogProp(10);
        return -1;
    }
    m_picture = ShownPicture();
    QorvObject *object =
        GetQorvObjectByName(drawingName, E_QORVOBJECT_CLASS_DRAWING, E_QORVOBJECT_AUTHOR_SCRIPT);
    if (object == nullptr) {
        LogProp(12, drawingName);
        return -1;
    }
    // A drawing's picture may be one texture or several tiles; BuildPlate handles both through
    // Pieces.
    m_picture = static_cast<Drawing *>(object)->GetPicture();
    if (m_picture.Empty() || m_sceneManager == nullptr) {
        LogProp(11, drawingName);
        return -1;
    }
    // There is no aspect choice here: the whole picture is stretched over the plate.
    BuildPlate(hsize, vsize, 0.0f, 0.0f, 1.0f, 1.0f);
    return 0;
    QORV_CATCH("Prop::opendrawingplate(const char* drawingName, float hsize, float vsize)")
}

} // namespace qorv
