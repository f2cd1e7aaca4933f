#pragma once
// Shared pieces of the model tests: a NULL-driver device, the engine log read back, small OBJ
// boxes and the canonical dump of a model.
#include <memory>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "TempDir.h"
#include "character/Model.h"

namespace qorvtest {

//! An Irrlicht device on the NULL driver, quiet, dropped with the object.
class NullDevice {
public:
    NullDevice();
    ~NullDevice();
    NullDevice(const NullDevice &) = delete;
    NullDevice &operator=(const NullDevice &) = delete;

    irr::IrrlichtDevice *get() const { return device_; }
    irr::scene::IMeshCache *cache() const { return device_->getSceneManager()->getMeshCache(); }
    //! A model on this device.
    std::unique_ptr<qorv::Model> NewModel() const;

private:
    irr::IrrlichtDevice *device_;
};

//! The engine log at every level, in English, in a folder of its own while this lives.
class ModelLog {
public:
    ModelLog();
    ~ModelLog();
    ModelLog(const ModelLog &) = delete;
    ModelLog &operator=(const ModelLog &) = delete;

    //! The messages written so far, without the time, level and thread prefix.
    std::vector<std::string> Messages() const;
    //! Empties the log.
    void Clear();

private:
    TempDir dir_;
};

//! OBJ text of a box from (x0, y0, z0) to (x1, y1, z1).
std::string BoxObj(float x0, float y0, float z0, float x1, float y1, float z1);

//! The canonical dump of the model after an Open that gave `result`, without its file line.
std::string Dump(qorv::Model &model, int result);
//! The lines of Dump that begin with `prefix` (a word and a blank, say "mesh ").
std::vector<std::string> DumpLines(qorv::Model &model, int result, const std::string &prefix);

} // namespace qorvtest
