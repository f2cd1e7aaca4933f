// Plates on the NULL driver: the aspect rule, the rectangle's vertices and texture rectangle,
// the messages of the three kinds, re-making a plate, and props attached to a re-made plate.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "PropTestSupport.h"
#include "MovieFixtures.h"
#include "ZipTestArchive.h"
#include "scene/Drawing.h"
#include "scene/Movie.h"

namespace qorv {
// Lets the tests call Prop::GetValueAspect on bare numbers, so the aspect rule is checked without
// a picture, a texture or a node.
class PropTestAccess {
public:
    // hsize and vsize go in as the size asked for and come back as the size to build. The four
    // texture limits are results only.
    static void Aspect(E_PROP_IMAGE_ASPECT aspect, float width, float height, float &hsize,
                       float &vsize, float &uMin, float &vMin, float &uMax, float &vMax) {
        Prop::GetValueAspect(aspect, width, height, hsize, vsize, uMin, vMin, uMax, vMax);
    }
};
} // namespace qorv

using namespace qorv;
using namespace proptest;

namespace {

// Adds to PropTest the sources a plate can show. Props look movies and drawings up by name, so a
// test makes and names one here first, and the fixture owns it until TearDown.
class PlateTest : public PropTest {
protected:
    // Movies and drawings must go before the base fixture's teardown, while the device whose
    // driver they use has not been torn down. Left to the members' own destructors they would
    // outlive TearDown.
    void TearDown() override {
        movies_.clear();
        drawings_.clear();
        PropTest::TearDown();
    }
    //! A PNG of width x height in four colour quarters, written by the engine's own writer.
    std::string Png(const std::string &name, irr::u32 width, irr::u32 height) {
        irr::video::IVideoDriver *driver = device_->getVideoDriver();
        irr::video::IImage *image = driver->createImage(
            irr::video::ECF_A8R8G8B8, irr::core::dimension2du(width, height));
        for (irr::u32 y = 0; y < height; ++y) {
            for (irr::u32 x = 0; x < width; ++x) {
                // Top left is red, bottom right blue, the other two quarters green. The halves
                // come from integer division, so at an odd width such as 41 the left half has 20
                // columns and the right 21.
                const bool right = x >= width / 2, low = y >= height / 2;
                image->setPixel(x, y,
                                irr::video::SColor(255, !right && !low ? 255 : 0,
                                                   right != low ? 255 : 0, right && low ? 255 : 0));
            }
        }
        const std::string path = tmp_.file(name);
        // EXPECT rather than ASSERT: a gtest ASSERT returns without a value, which does not
        // compile in a function that returns a string.
        EXPECT_TRUE(driver->writeImageToFile(image, path.c_str()));
        // createImage hands over a reference that the caller must drop, here once the file is
        // written.
        image->drop();
        return path;
    }
    //! Shows a small picture in a drawing, which gives it the texture a drawing plate shows.
    void GiveImage(Drawing &drawing) {
        ValueWithUnit half, zero;
        half.value = 50;
        half.unit = E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT;
        zero.unit = E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT;
        // A failing ASSERT leaves only this helper, not the test that called it. The test goes on,
        // and its own ASSERT on opendrawingplate then stops it.
        ASSERT_TRUE(drawing.SetImage(nullptr, Png("chalk.png", 8, 8).c_str(), zero, zero,
                                     E_DRAWING_REFMODE_CENTER, half, half, E_DRAWING_REFMODE_CENTER,
                                     E_DRAWING_IMAGE_ASPECT_FREE));
        ASSERT_NE(drawing.GetTexture(), nullptr);
    }
    irr::video::ITexture *Texture(const char *name) {
        irr::video::IImage *image = device_->getVideoDriver()->createImage(
            irr::video::ECF_A8R8G8B8, irr::core::dimension2du(8, 8));
        irr::video::ITexture *texture = device_->getVideoDriver()->addTexture(name, image);
        image->drop();
        return texture;
    }
    // The pointer is borrowed: the fixture keeps the movie. The name set here is the one
    // openmovieplate is given. Until the test calls Open the movie has no texture, a state one
    // test relies on.
    Movie *MakeMovie(const char *name) {
        // A movie draws through the driver the engine's configuration names.
        ConfigData::GetInstance()->SetVideoDriver(device_->getVideoDriver());
        movies_.push_back(std::make_unique<Movie>(Argument()));
        movies_.back()->SetName(name);
        return movies_.back().get();
    }
    // As with MakeMovie, the fixture keeps the drawing and lends the pointer. A new drawing has no
    // texture until GiveImage has run on it.
    Drawing *MakeDrawing(const char *name) {
        drawings_.push_back(std::make_unique<Drawing>(Argument()));
        drawings_.back()->SetName(name);
        return drawings_.back().get();
    }
    // Call this only after a plate was opened: the node is not checked for null, and the cast
    // holds only for a mesh node. The buffer belongs to the node's mesh and no reference is taken,
    // so ask again after a plate is re-made.
    static irr::scene::IMeshBuffer *Buffer(const Prop &prop) {
        return static_cast<irr::scene::IMeshSceneNode *>(prop.GetNode())->getMesh()->getMeshBuffer(0);
    }
    static irr::core::vector2df Uv(const Prop &prop, irr::u32 vertex) {
        return Buffer(prop)->getTCoords(vertex);
    }
    // Held through unique_ptr so that the pointers already handed to a test stay good when the
    // vector grows and moves its elements.
    std::vector<std::unique_ptr<Movie>> movies_;
    std::vector<std::unique_ptr<Drawing>> drawings_;
};

TEST_F(PlateTest, TheAspectRuleFitsOrTrimsToTheImagesProportions) {
    // hsize and vsize are the size passed in, wantH and wantV the size expected back.
    struct Case {
        E_PROP_IMAGE_ASPECT aspect;
        float width, height, hsize, vsize;
        float wantH, wantV, uMin, vMin, uMax, vMax;
    };
    // A 400 x 200 picture is twice as wide as high. FIT into 1 x 1 keeps the width and halves the
    // height; TRIM keeps 1 x 1 and shows the middle half, u 0.25 to 0.75. A 200 x 400 picture FIT
    // into 2 x 1 gets the width 1 x 200 / 400 = 0.5. Trimmed, it would be 4 high at width 2, so 1
    // of 4 shows: v 0.375 to 0.625. An aspect value outside the named ones, or a picture of 0 x 0,
    // leaves the size alone and shows the whole picture, as FREE does.
    const Case cases[] = {
        {E_PROP_IMAGE_ASPECT_FREE, 400, 200, 1, 1, 1, 1, 0, 0, 1, 1},
        {E_PROP_IMAGE_ASPECT_FIT, 400, 200, 1, 1, 1, 0.5f, 0, 0, 1, 1},
        {E_PROP_IMAGE_ASPECT_TRIM, 400, 200, 1, 1, 1, 1, 0.25f, 0, 0.75f, 1},
        {E_PROP_IMAGE_ASPECT_FIT, 200, 400, 2, 1, 0.5f, 1, 0, 0, 1, 1},
        {E_PROP_IMAGE_ASPECT_TRIM, 200, 400, 2, 1, 2, 1, 0, 0.375f, 1, 0.625f},
        {E_PROP_IMAGE_ASPECT_FIT, 300, 150, 4, 2, 4, 2, 0, 0, 1, 1},  // equal ratios
        {E_PROP_IMAGE_ASPECT_TRIM, 300, 150, 4, 2, 4, 2, 0, 0, 1, 1}, // d = 0
        {static_cast<E_PROP_IMAGE_ASPECT>(7), 400, 200, 1, 1, 1, 1, 0, 0, 1, 1},
        {E_PROP_IMAGE_ASPECT_FIT, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1}, // a picture without pixels
    };
    for (const Case &c : cases) {
        // The limits start at -1, which no case expects, so a path that returns without setting
        // one of them fails, the unknown aspect and the 0 x 0 picture included.
        float h = c.hsize, v = c.vsize, u0 = -1, v0 = -1, u1 = -1, v1 = -1;
        PropTestAccess::Aspect(c.aspect, c.width, c.height, h, v, u0, v0, u1, v1);
        const std::string what = std::to_string(c.aspect) + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height);
        EXPECT_FLOAT_EQ(h, c.wantH) << what;
        EXPECT_FLOAT_EQ(v, c.wantV) << what;
        EXPECT_FLOAT_EQ(u0, c.uMin) << what;
        EXPECT_FLOAT_EQ(v0, c.vMin) << what;
        EXPECT_FLOAT_EQ(u1, c.uMax) << what;
        EXPECT_FLOAT_EQ(v1, c.vMax) << what;
    }
}

TEST_F(PlateTest, AnImagePlateIsOneUnlitRectangleUnderTheSceneRoot) {
    Prop *plate = Make("poster");
    ASSERT_EQ(plate->openimageplate(Png("quarters.png", 400, 200).c_str(), 2.0f, 1.0f,
                                    E_PROP_IMAGE_ASPECT_FREE),
              0);
    irr::scene::ISceneNode *node = plate->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), device_->getSceneManager()->getRootSceneNode());
    irr::scene::IMeshBuffer *buffer = Buffer(*plate);
    ASSERT_EQ(buffer->getVertexCount(), 4u);
    ASSERT_EQ(buffer->getIndexCount(), 6u);
    // A 2 x 1 plate is centred on the origin, so its corners lie at half the size. The order
    // starts at the upper corner on the +x side. Irrlicht's axes are left-handed, so a viewer on
    // the +z side, which the normals face, has +x on the left and sees the picture the right way
    // round.
    const irr::core::vector3df corners[4] = {{1, 0.5f, 0}, {-1, 0.5f, 0}, {-1, -0.5f, 0},
                                             {1, -0.5f, 0}};
    // Texture v runs downwards: the upper corners have v 0 and the lower ones v 1.
    const irr::core::vector2df uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (irr::u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer->getPosition(i), corners[i]) << i;
        EXPECT_EQ(buffer->getNormal(i), irr::core::vector3df(0, 0, 1)) << i;
        EXPECT_EQ(Uv(*plate, i), uvs[i]) << i;
    }
    // Two triangles share the diagonal from corner 0 to corner 2. Both run clockwise seen from +z,
    // the winding Irrlicht takes as a front face.
    const irr::u16 order[6] = {0, 1, 2, 0, 2, 3};
    for (irr::u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(buffer->getIndices()[i], order[i]);
    }
    const irr::video::SMaterial &material = node->getMaterial(0);
    // Without lighting the picture keeps its own colours whatever lights the scene has.
    EXPECT_FALSE(material.Lighting);
    EXPECT_EQ(material.getTexture(0), plate->GetTexture());
    ASSERT_NE(plate->GetTexture(), nullptr);
    EXPECT_EQ(material.MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);

    // From a content archive: its picture member.
    ziptest::Member readme, picture;
    // The text member comes first, and the picture lies in a folder with an upper-case extension,
    // so neither taking the first member nor matching only lower-case names would find it.
    readme.name = "readme.txt";
    readme.data = "text";
    picture.name = "img/POSTER.PNG";
    // Reads back the file that the first plate's Png call wrote, so this part depends on that one
    // having run.
    picture.data = TempDir::read(tmp_.file("quarters.png"));
    const std::string archive = Write("poster.zip", ziptest::BuildArchive({readme, picture}));
    Prop *fromArchive = Make("archived");
    ASSERT_EQ(fromArchive->openimageplate(archive.c_str(), 1, 1, E_PROP_IMAGE_ASPECT_FIT), 0);
    EXPECT_NE(fromArchive->GetTexture(), nullptr);
    // The first plate came from a plain file, so the one mount counted belongs to the archive, and
    // it is still there after the open.
    EXPECT_EQ(SceneArchiveMount::CountOn(fs_), 1u);
}

// One prop goes through all three failures. It never had a plate, so its node must still be null
// at the end.
TEST_F(PlateTest, BrokenOrMissingPicturesGiveTheirMessageAndNoPlate) {
    Prop *plate = Make("poster");
    EXPECT_EQ(plate->openimageplate(nullptr, 1, 1, E_PROP_IMAGE_ASPECT_FREE), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open imageplate. File name is NULL."));
    const std::string missing = tmp_.file("none.png");
    EXPECT_EQ(plate->openimageplate(missing.c_str(), 1, 1, E_PROP_IMAGE_ASPECT_FREE), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open imageplate. There is no such file. " + missing));
    // The cut file exists, so it gets past the check for a missing file and fails only when its
    // data is read.
    const std::string whole = TempDir::read(Png("whole.png", 64, 64));
    const std::string cut = Write("cut.png", whole.substr(0, whole.size() / 3));
    EXPECT_EQ(plate->openimageplate(cut.c_str(), 1, 1, E_PROP_IMAGE_ASPECT_FREE), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open imageplate. Failed to retrieve data. " + cut));
    EXPECT_EQ(plate->GetNode(), nullptr);
}

// Damaged pictures of every format, and the hostile ones of bin/hostile: each plate fails with
// one refusal line of its own naming its file, the plate made before keeps its picture, and a
// sound picture loads after.
TEST_F(PlateTest, HostilePicturesFailWithTheirLineAndEarlierPlatesKeepTheirs) {
    Prop *earlier = Make("earlier");
    ASSERT_EQ(earlier->openimageplate(Png("first.png", 8, 8).c_str(), 1, 1,
                                      E_PROP_IMAGE_ASPECT_FREE),
              0);
    // Kept to compare with after each bad file: the earlier plate must go on showing this very
    // texture.
    irr::video::ITexture *shown = earlier->GetTexture();
    ASSERT_NE(shown, nullptr);

    std::vector<std::string> hostile;
    irr::video::IVideoDriver *driver = device_->getVideoDriver();
    // Each format gives one sound file and four damaged copies: cut in half, every third byte
    // inverted, noise of the same length, and empty. The sound files stay on disk for the header
    // edits and the last check below.
    for (const char *extension : {"png", "jpg", "bmp", "tga"}) {
        irr::video::IImage *image =
            driver->createImage(irr::video::ECF_R8G8B8, irr::core::dimension2du(40, 30));
        image->fill(irr::video::SColor(255, 200, 100, 50));
        const std::string good = tmp_.file(std::string("good.") + extension);
        ASSERT_TRUE(driver->writeImageToFile(image, good.c_str())) << good;
        image->drop();
        const std::string bytes = TempDir::read(good);
        // Guards the edits below, which write to header bytes up to offset 23 without checking the
        // length, and makes sure that half a file is still some data.
        ASSERT_GT(bytes.size(), 64u);
        std::string flipped = bytes;
        // Starts at byte 0, so the signature of a PNG, JPEG or BMP is broken along with the data.
        for (std::size_t i = 0; i < flipped.size(); i += 3)
            flipped[i] = static_cast<char>(~flipped[i]);
        std::string noise(bytes.size(), '\0');
        // A fixed seed gives the same noise on each run, so a failure can be repeated. The
        // unsigned multiplication wraps by rule, and bits 16 to 23 of each step become the byte.
        unsigned seed = 12345;
        for (char &c : noise)
            c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
        const std::string e = std::string(".") + extension;
        hostile.push_back(Write("cut" + e, bytes.substr(0, bytes.size() / 2)));
        hostile.push_back(Write("flipped" + e, flipped));
        hostile.push_back(Write("noise" + e, noise));
        hostile.push_back(Write("empty" + e, ""));
    }
    // Headers that claim more than the limits.
    std::string png = TempDir::read(tmp_.file("good.png"));
    // PNG stores the width high byte first, in bytes 16 to 19.
    png[16] = png[17] = 0; // width 30000 (0x7530), refused by the header's CRC before its size
    png[18] = 0x75;
    png[19] = 0x30;
    hostile.push_back(Write("claims.png", png));
    std::string bmp = TempDir::read(tmp_.file("good.bmp"));
    // BMP stores sizes low byte first, width from byte 18 and height from 22, so 0x40 then 0x9C
    // reads as 0x9C40. Its header has no checksum, so unlike the PNG this claim gets as far as the
    // size check.
    bmp[18] = bmp[22] = 0x40; // 40000 x 40000 (0x9C40)
    bmp[19] = bmp[23] = static_cast<char>(0x9C);
    const std::string claimsBmp = Write("claims.bmp", bmp);
    hostile.push_back(claimsBmp);
    std::string tga = TempDir::read(tmp_.file("good.tga"));
    // Width and height are two bytes each in a TGA, so both now read 65535. This file is not in
    // the tooLarge list: it must be refused, but the reason is not checked.
    tga[12] = tga[13] = tga[14] = tga[15] = static_cast<char>(0xFF);
    hostile.push_back(Write("claims.tga", tga));
    const std::string made = qorvtest::BinDir() + "/hostile/";
    for (const char *name : {"cut.jpg", "huge32.bmp"}) {
        // A file absent from the folder would fail its plate for a different reason, so the test
        // stops here and names it.
        ASSERT_FALSE(TempDir::read(made + name).empty()) << made + name;
        hostile.push_back(made + name);
    }
    // The pictures whose header claims 40000x40000, refused for that.
    const std::vector<std::string> tooLarge = {claimsBmp, made + "huge32.bmp"};

    for (const std::string &file : hostile) {
        SCOPED_TRACE(file);
        // The refusals counted below must come from this file alone, so the lines of the file
        // before are cleared first.
        Log::Clear();
        Prop *plate = Make("bad");
        EXPECT_EQ(plate->openimageplate(file.c_str(), 1, 1, E_PROP_IMAGE_ASPECT_FIT), -1);
        EXPECT_EQ(plate->GetTexture(), nullptr);
        // One refusal line, and it names this file.
        std::vector<std::string> refusals;
        std::istringstream log(LogText());
        for (std::string line; std::getline(log, line);) {
            if (line.find("Picture: The image is refused (") != std::string::npos)
                refusals.push_back(line);
        }
        // Two lines would mean the same picture was refused twice, none that it failed silently.
        // ASSERT also protects the front() call that follows.
        ASSERT_EQ(refusals.size(), 1u) << LogText();
        const std::string &line = refusals.front();
        EXPECT_NE(line.find("). [" + file + "]"), std::string::npos) << line;
        if (std::find(tooLarge.begin(), tooLarge.end(), file) != tooLarge.end()) {
            EXPECT_NE(line.find("(too large (40000x40000))"), std::string::npos) << line;
        }
        // Both are checked, since a prop can forget its texture while its node still shows it.
        EXPECT_EQ(earlier->GetTexture(), shown);
        EXPECT_EQ(earlier->GetNode()->getMaterial(0).getTexture(0), shown);
    }
    Prop *after = Make("after");
    // The sound TGA that the damaged copies were made from: after all the refusals the same format
    // must still load.
    EXPECT_EQ(after->openimageplate(tmp_.file("good.tga").c_str(), 1, 1, E_PROP_IMAGE_ASPECT_FREE),
              0);
    EXPECT_NE(after->GetTexture(), nullptr);
}

TEST_F(PlateTest, MoviePlatesShowTheMoviesTextureAndTakeOverItsOutput) {
    Prop *plate = Make("screen");
    EXPECT_EQ(plate->openmovieplate(nullptr, 1, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open movieplate. Movie name is NULL."));
    EXPECT_EQ(plate->openmovieplate("film", 1, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open movieplate. There is no such movie. film"));
    Movie *movie = MakeMovie("film");
    // The movie is now found by name but has not been opened, so the open fails one step later, at
    // the texture.
    EXPECT_EQ(plate->openmovieplate("film", 1, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open movieplate. Failed to get texture image of movie. film"));
    EXPECT_EQ(plate->GetNode(), nullptr);

    // A 160x40 movie sits in a 256x64 texture: the plate shows 0.625 of it either way.
    const std::string file = tmp_.file("film.avi");
    std::vector<std::string> args = movietest::TestPicture("160x40", "10", 1.0);
    args.insert(args.end(), {"-c:v", "mjpeg"});
    ASSERT_TRUE(movietest::MakeMovie(file, args));
    ASSERT_TRUE(movie->Open(file.c_str())) << LogText();
    irr::video::ITexture *frames = movie->GetTexture();
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(plate->openmovieplate("film", 1.6f, 0.9f), 0);
    // Opening the plate changes the movie's own state: its output is redirected to the plate.
    EXPECT_EQ(movie->GetRedirectOutput(), E_MOVIE_REDIRECT_MOVIEPLATE);
    EXPECT_EQ(plate->GetNode()->getMaterial(0).getTexture(0), frames);
    EXPECT_EQ(Uv(*plate, 0), irr::core::vector2df(0, 0));
    EXPECT_EQ(Uv(*plate, 2), irr::core::vector2df(0.625f, 0.625f));
    // Vertex 2 is the lower corner on the -x side, at half the size: 1.6 / 2 = 0.8 and 0.9 / 2 =
    // 0.45. The unused part of the texture affects the texture limits, not the size of the plate.
    EXPECT_EQ(Buffer(*plate)->getPosition(2), irr::core::vector3df(-0.8f, -0.45f, 0));
    Prop *second = Make("screen2");
    // Several plates can show one movie at a time, and they share its texture.
    ASSERT_EQ(second->openmovieplate("film", 1, 1), 0);
    EXPECT_EQ(second->GetTexture(), plate->GetTexture());
}

TEST_F(PlateTest, DrawingPlatesShowTheWholeDrawingTexture) {
    Prop *plate = Make("board");
    EXPECT_EQ(plate->opendrawingplate(nullptr, 1, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open drawingplate. Drawing name is NULL."));
    EXPECT_EQ(plate->opendrawingplate("chalk", 1, 1), -1);
    EXPECT_TRUE(Logged("Prop: Cannot open drawingplate. There is no such drawing. chalk"));
    Drawing *drawing = MakeDrawing("chalk");
    EXPECT_EQ(plate->opendrawingplate("chalk", 1, 1), -1);
    EXPECT_TRUE(
        Logged("Prop: Cannot open drawingplate. Failed to get texture image of drawing. chalk"));
    GiveImage(*drawing);
    ASSERT_EQ(plate->opendrawingplate("chalk", 1, 1), 0);
    // Vertices 1 and 3 together give the far limits of u and v. Both are 1, where a movie plate
    // stops at the edge of its frame.
    EXPECT_EQ(Uv(*plate, 1), irr::core::vector2df(1, 0));
    EXPECT_EQ(Uv(*plate, 3), irr::core::vector2df(0, 1));
}

TEST_F(PlateTest, AReMadePlateKeepsItsPoseAndAFailedOneItsOldNode) {
    Drawing *drawing = MakeDrawing("chalk");
    GiveImage(*drawing);
    Prop *plate = Make("board");
    ASSERT_EQ(plate->opendrawingplate("chalk", 1, 1), 0);
    // The last argument is the scale. Position only sets the pose on the prop; Setgraphics then
    // carries it to the node.
    plate->Position(1, 2, 3, 0, 45, 0, 2);
    plate->Setgraphics();
    irr::scene::ISceneNode *old = plate->GetNode();
    // A failed open of another kind must leave the old node in place, so the plate does not vanish
    // from the scene.
    EXPECT_EQ(plate->openmovieplate("nothing", 1, 1), -1);
    EXPECT_EQ(plate->GetNode(), old);
    EXPECT_EQ(plate->GetTexture(), nullptr); // forgotten; the node still shows it
    EXPECT_NE(old->getMaterial(0).getTexture(0), nullptr);

    // Position is not called again: the new plate must take its pose from the prop. The pointer in
    // old is not used past this point.
    ASSERT_EQ(plate->opendrawingplate("chalk", 3, 1), 0);
    plate->Setgraphics();
    // The node has x negated: 1 on the prop is -1 in Irrlicht. The scale stays 2 although the
    // plate is now 3 wide, since its size lies in the vertices.
    EXPECT_EQ(plate->GetNode()->getPosition(), irr::core::vector3df(-1, 2, 3));
    EXPECT_FLOAT_EQ(plate->GetNode()->getScale().X, 2.0f);
}

TEST_F(PlateTest, PropsAttachedToAReMadePlateStayPut) {
    Drawing *drawing = MakeDrawing("chalk");
    GiveImage(*drawing);
    Prop *board = Make("board");
    ASSERT_EQ(board->opendrawingplate("chalk", 1, 1), 0);
    board->Position(2, 1, 0, 0, 0, 0, 1);
    board->Setgraphics();
    Prop *pin = Open(Write("pin.obj", BoxObj(0.1f, 0.1f, 0.1f)), "pin");
    ASSERT_NE(pin, nullptr);
    // The pin hangs 0.5 above the board's root. With the board at (2, 1, 0) and scale 1 that puts
    // it at (2, 1.5, 0), which getPosition gives without the negated x of the node.
    ASSERT_EQ(pin->Attach("board", "Root", true, 0, 0.5f, 0, 0, 0, 0, 1), 0);
    pin->Setgraphics();
    float x, y, z;
    pin->getPosition(x, y, z);
    EXPECT_NEAR(x, 2.0f, 1e-5);
    EXPECT_NEAR(y, 1.5f, 1e-5);

    // The new size must not move the pin: its offset is measured from the board's root, not from
    // an edge, so y stays 1.5 on a board twice as high.
    ASSERT_EQ(board->opendrawingplate("chalk", 2, 2), 0);
    ASSERT_NE(pin->GetNode(), nullptr);
    // The pin must still have its node, under its own root node, after the board was made anew.
    EXPECT_EQ(pin->GetNode()->getParent(), pin->GetRootNode());
    // The position is read again only after drawing, so a pin that lost its hold on the board
    // would show it here.
    DrawAll();
    pin->getPosition(x, y, z);
    EXPECT_NEAR(x, 2.0f, 1e-4);
    EXPECT_NEAR(y, 1.5f, 1e-4);
}

} // namespace
