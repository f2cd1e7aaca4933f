#pragma once
// TEMPORARY: the model kind with only what the object registry calls (a load that fails); the
// model description reader replaces this file.
#include "scene/QorvObject.h"

namespace qorv {

class Model : public QorvObject {
public:
    explicit Model(const QorvObjectArgument &argument);
    ~Model() override;

    //! Reads a model description; -1 on failure. None can be read yet (logged).
    std::int32_t Open(const CHAR8 *filePath);
};

} // namespace qorv
