#include "character/Model.h"

#include "foundation/Log.h"

namespace qorv {

Model::Model(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_MODEL);
}

Model::~Model() = default;

std::int32_t Model::Open(const CHAR8 *filePath) {
    Log(__FILE__, __LINE__)(3, "Model: model descriptions cannot be read yet: '%s'",
                            filePath != nullptr ? filePath : "");
    return -1;
}

} // namespace qorv
