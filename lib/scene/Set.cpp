/*
 * Opens a backdrop model through the prop's mesh loading, supplying the set's class, error text
 * and lighting flag. Lighting stays on unless the configuration says otherwise.
 */
#include "scene/Set.h"

#include <exception>

#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"

namespace qorv {

Set::Set(const QorvObjectArgument &argument) : Prop(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_SET);
}

Set::~Set() = default;

std::int32_t Set::openObj(const CHAR8 *fileName) {
    QORV_TRY
    bool lighting = true;
    // Caught here, a configuration error cannot reach QORV_CATCH below, so the mesh still loads.
    try {
        ConfigData *config = ConfigData::GetInstance();
        if (config != nullptr) {
            lighting = config->GetSetLighting();
        }
    } catch (const std::exception &) {
        // A configuration that cannot be read keeps the default.
    }
    return OpenMesh(fileName, E_VYN_CLASS_SET, 0, "Set: File '%s' cannot be opened by '%s'. ",
                    lighting);
    QORV_CATCH("Set::openObj(const char* fileName)")
}

} // namespace qorv
