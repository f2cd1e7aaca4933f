// The reference of startup_bench.sh: a bare Irrlicht program on X11. Opens a device with the
// given driver and size, loads the given meshes into the scene (the show's room and characters
// for the memory row), draws the given number of frames or for the given seconds, and ends.
//
//   bench_bare_irrlicht [--driver burning|opengl] [--size WxH] [--frames N] [--seconds S]
//                       [--frame-ms] [--fov DEGREES] [--shot FILE.png] [MESH[@X,Y,Z,RY] ...]
//
// --frame-ms: the median wall and CPU time of a frame (scene begun, drawn and shown) go to
// standard error. --fov: the camera's vertical field of view (else Irrlicht's). MESH@X,Y,Z,RY
// places the mesh's node at X,Y,Z turned RY degrees about the vertical (Irrlicht's axes).
// --shot: the last frame is saved as a picture.
#include <irrlicht.h>

#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FrameTimes.h"

int main(int argc, char **argv) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(500, 375);
    int frames = 1;
    double seconds = 0;
    std::vector<const char *> meshes;
    bool printTimes = false;
    float fov = 0;
    const char *shot = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--driver") == 0 && more) {
            parameters.DriverType = std::strcmp(argv[++i], "opengl") == 0
                                        ? irr::video::EDT_OPENGL
                                        : irr::video::EDT_BURNINGSVIDEO;
        } else if (std::strcmp(argv[i], "--size") == 0 && more) {
            unsigned width = 0, height = 0;
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2)
                return 2;
            parameters.WindowSize = irr::core::dimension2d<irr::u32>(width, height);
        } else if (std::strcmp(argv[i], "--frames") == 0 && more) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--frame-ms") == 0) {
            printTimes = true;
        } else if (std::strcmp(argv[i], "--fov") == 0 && more) {
            fov = static_cast<float>(std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--shot") == 0 && more) {
            shot = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && more) {
            seconds = std::atof(argv[++i]);
        } else {
            meshes.push_back(argv[i]);
        }
    }
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr)
        return 1;
    device->setWindowCaption(L"bench_bare_irrlicht");
    irr::video::IVideoDriver *driver = device->getVideoDriver();
    irr::scene::ISceneManager *scene = device->getSceneManager();
    for (const char *argument : meshes) {
        std::string path = argument;
        float x = 0, y = 0, z = 0, ry = 0;
        const std::size_t at = path.rfind('@');
        if (at != std::string::npos) {
            if (std::sscanf(path.c_str() + at + 1, "%f,%f,%f,%f", &x, &y, &z, &ry) != 4)
                return 2;
            path.resize(at);
        }
        irr::scene::IAnimatedMesh *mesh = scene->getMesh(path.c_str());
        if (mesh == nullptr) {
            std::fprintf(stderr, "bench_bare_irrlicht: cannot load %s\n", path.c_str());
            return 1;
        }
        scene->addAnimatedMeshSceneNode(mesh, nullptr, -1, irr::core::vector3df(x, y, z),
                                        irr::core::vector3df(0, ry, 0));
    }
    irr::scene::ICameraSceneNode *camera = scene->addCameraSceneNode(
        nullptr, irr::core::vector3df(0, 1.4f, 4.5f), irr::core::vector3df(0, 1, 0));
    if (fov > 0)
        camera->setFOV(fov * irr::core::DEGTORAD);
    scene->addLightSceneNode(nullptr, irr::core::vector3df(2, 4, 4));
    qorvtest::FrameTimes frameTimes;
    const irr::u32 start = device->getTimer()->getRealTime();
    for (int frame = 0; device->run(); ++frame) {
        const double elapsed = (device->getTimer()->getRealTime() - start) / 1000.0;
        if (seconds > 0 ? elapsed >= seconds : frame >= frames)
            break;
        frameTimes.Start();
        driver->beginScene(true, true, irr::video::SColor(255, 255, 0, 0));
        scene->drawAll();
        driver->endScene();
        frameTimes.Stop();
    }
    if (printTimes) {
        frameTimes.Print();
    }
    if (shot != nullptr) {
        irr::video::IImage *image = driver->createScreenShot();
        if (image == nullptr || !driver->writeImageToFile(image, shot))
            return 1;
        image->drop();
    }
    device->drop();
    return 0;
}
