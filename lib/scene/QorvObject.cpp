/*
 * Links script objects into one list in creation order and holds the values they share: the
 * frame-rate ratio, one integer per class, the engine mutex pointer and the COM flag. The
 * constructor appends an object at the tail and the destructor unlinks it; name searches walk from
 * the head. SetVrate turns measured frame rates into the ratio that GetVrate and GetFPS report.
 * All of it sits in one static block, so a change made through one object is seen by the others.
 * InitQorvObject restarts the list, ids, class data and frame rate, but keeps the mutex and COM
 * flag.
 */
#include "scene/QorvObject.h"

#include "scene/IrrlichtHeaders.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/Log.h"
#include "foundation/QorvException.h"

namespace qorv {

namespace {

const std::int32_t kDefaultFrameRate = 60;
const int kClassCount = 12;
// An odd count gives a true middle sample; the sort in SetVrate and its index 2 depend on this
// being five.
const int kSampleCount = 5;

// Process-wide: shared by every player, reset only by InitQorvObject.
struct ObjectStatics {
    QorvObject *head = nullptr;
    QorvObject *tail = nullptr;
    // The next object's id. Destroying an object does not lower it, so ids are not reused until
    // InitQorvObject.
    uINT32 count = 0;
    std::int32_t classData[kClassCount] = {};
    ExclusiveAccess *mutex = nullptr;
    std::atomic<bool> comInitialized{false};
    FLOAT32 ratio = 1.0f;
    // Samples start at 1 (60 fps), so the median is meaningful before five frames have been
    // measured.
    FLOAT32 samples[kSampleCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t sampleCounter = 0;
    std::int32_t currentFrameRate = kDefaultFrameRate;
    std::int32_t defaultFrameRate = kDefaultFrameRate;
};

// A function-local static is built on first use, so it is ready even for an object constructed
// during static initialisation.
ObjectStatics &Statics() {
    static ObjectStatics statics;
    return statics;
}

bool IsStorableClass(std::int32_t kind) {
    return kind >= 0 && kind < kClassCount;
}

// Returns the first match from the head, so of two objects with the same name, author and class
// the older one wins. E_QORVOBJECT_CLASS_ALL drops the class test but not the author test; a null
// name finds nothing.
template <typename Text>
QorvObject *FindByName(const Text *name, E_QORVOBJECT_CLASS kind, E_QORVOBJECT_AUTHOR author) {
    if (name == nullptr) {
        return nullptr;
    }
    for (QorvObject *object = Statics().head; object != nullptr;
         object = object->GetInstanceNext()) {
        if (object->GetAuthor() == author &&
            (kind == E_QORVOBJECT_CLASS_ALL || object->GetQorvObjectClass() == kind) &&
            object->IsItThisName(name)) {
            return object;
        }
    }
    return nullptr;
}

} // namespace

QorvObject::QorvObject(const QorvObjectArgument &argument) {
    QORV_TRY
    ObjectStatics &s = Statics();
    m_id = s.count;
    // A null device is logged but does not stop construction: the object still gets its id and its
    // place in the list, which is why GetFPS tests m_device.
    if (argument.device == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVOBJECT, 0), "%s",
                                Log::GetMessageString(E_VYN_CLASS_QORVOBJECT, 0));
    }
    m_device = argument.device;
    SetTypeEncode(argument.encoding);
    m_prev = s.tail;
    if (s.tail != nullptr) {
        s.tail->m_next = this;
    } else {
        s.head = this;
    }
    s.tail = this;
    ++s.count;
    QORV_CATCH("QorvObject::QorvObject(const QorvObjectArgument& arg)")
}

// Each neighbour is joined to the other; where there is none, the list's head or tail moves
// instead. Removing the sole object leaves both null.
QorvObject::~QorvObject() {
    ObjectStatics &s = Statics();
    (m_prev != nullptr ? m_prev->m_next : s.head) = m_next;
    (m_next != nullptr ? m_next->m_prev : s.tail) = m_prev;
}

QorvObject *QorvObject::GetInstanceHead() {
    return Statics().head;
}

QorvObject *QorvObject::GetInstanceTail() {
    return Statics().tail;
}

QorvObject *QorvObject::GetQorvObjectByName(const WCS16 *name, E_QORVOBJECT_CLASS kind,
                                            E_QORVOBJECT_AUTHOR author) const {
    QORV_TRY
    return FindByName(name, kind, author);
    QORV_CATCH("QorvObject::GetQorvObjectByName(const WCS16* name, E_QORVOBJECT_CLASS kind, "
               "E_QORVOBJECT_AUTHOR author)")
}

QorvObject *QorvObject::GetQorvObjectByName(const CHAR8 *name, E_QORVOBJECT_CLASS kind,
                                            E_QORVOBJECT_AUTHOR author) const {
    QORV_TRY
    return FindByName(name, kind, author);
    QORV_CATCH("QorvObject::GetQorvObjectByName(const CHAR8* name, E_QORVOBJECT_CLASS kind, "
               "E_QORVOBJECT_AUTHOR author)")
}

bool QorvObject::SetQorvObjectClass(E_QORVOBJECT_CLASS kind) {
    QORV_TRY
    if (kind == E_QORVOBJECT_CLASS_END || kind == E_QORVOBJECT_CLASS_ALL) {
        m_class = E_QORVOBJECT_CLASS_OTHER;
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVOBJECT, 2), "%s",
                                Log::GetMessageString(E_VYN_CLASS_QORVOBJECT, 2));
        return false;
    }
    m_class = kind;
    return true;
    QORV_CATCH("QorvObject::SetQorvObjectClass(E_QORVOBJECT_CLASS kind)")
}

// The value belongs to the class, not the object: each object of that class reads what was stored
// last. A class outside 0 to 11 has no slot, so the store is ignored and GetGlobalData returns 0.
void QorvObject::SetGlobalData(std::int32_t value) {
    if (IsStorableClass(m_class)) {
        Statics().classData[m_class] = value;
    }
}

std::int32_t QorvObject::GetGlobalData() const {
    return IsStorableClass(m_class) ? Statics().classData[m_class] : 0;
}

void QorvObject::SetExclusiveAccess(ExclusiveAccess *mutex) {
    Statics().mutex = mutex;
}

ExclusiveAccess *QorvObject::GetExclusiveAccess() const {
    return Statics().mutex;
}

// Only logs and reports success; the shared COM flag changes through SetComStatusInit alone.
bool QorvObject::InitializeComObject(const CHAR8 *place) {
    QORV_TRY
    // COM has no counterpart here: every thread is ready as it is, so the call succeeds.
    const unsigned int result = 0;
    Log(__FILE__, __LINE__)(4, "%s: CoInitialize succeeded. HRESULT = %#x",
                            place != nullptr ? place : "QorvObject", result);
    return true;
    QORV_CATCH("QorvObject::InitializeComObject(const CHAR8* pszPlace)")
}

bool QorvObject::TerminateComObject(const CHAR8 *place) {
    QORV_TRY
    Log(__FILE__, __LINE__)(4, "%s: CoUninitialize was executed.",
                            place != nullptr ? place : "QorvObject");
    return true;
    QORV_CATCH("QorvObject::TerminateComObject(const CHAR8* pszPlace)")
}

void QorvObject::SetComStatusInit(bool initialized) {
    Statics().comInitialized = initialized;
}

bool QorvObject::GetComStatusInit() {
    return Statics().comInitialized;
}

void QorvObject::InitVrate() {
    ObjectStatics &s = Statics();
    s.currentFrameRate = s.defaultFrameRate;
    s.ratio = 1.0f;
    s.sampleCounter = 0;
    std::fill(std::begin(s.samples), std::end(s.samples), 1.0f);
}

// Sets the ratio of 60 fps to the measured rate, smoothed as the median of the last five samples:
// 30 fps gives samples of 2, but the ratio moves from 1 to 2 only at the third such call, so one
// slow frame has no effect.
void QorvObject::SetVrate(std::int32_t fps) {
    QORV_TRY
    ObjectStatics &s = Statics();
    // -1 sets a fixed ratio of 10, above the cap below, and stores no sample, so the next ordinary
    // call works from the earlier history.
    if (fps == -1) {
        s.ratio = 10.0f;
        s.currentFrameRate = s.defaultFrameRate * 10;
        return;
    }
    s.currentFrameRate = fps;
    // The counter modulo five overwrites the oldest sample. A rate of 0 would divide by zero and
    // counts as 1 fps, a sample of 60.
    s.samples[s.sampleCounter % kSampleCount] = fps == 0 ? 60.0f : 60.0f / fps;
    ++s.sampleCounter;

    // Selection sort of the first three places is enough to find the median of five.
    FLOAT32 sorted[kSampleCount];
    std::copy(std::begin(s.samples), std::end(s.samples), sorted);
    for (int i = 0; i < 3; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kSampleCount; ++j) {
            if (sorted[j] < sorted[smallest]) {
                smallest = j;
            }
        }
        std::swap(sorted[i], sorted[smallest]);
    }
    // Below 12 fps the ratio stops at 5: a steady 10 fps gives a median of 6, stored as 5.
    s.ratio = std::min(sorted[2], 5.0f);
    QORV_CATCH("QorvObject::SetVrate(sINT32 fps)")
}

FLOAT32 QorvObject::GetVrate() const {
    return Statics().ratio;
}

// The driver and measured rates are raised to at least 1, also without a device or driver, so
// callers can divide by them.
std::int32_t QorvObject::GetFPS(E_KIND_OF_FPS kind) const {
    QORV_TRY
    const ObjectStatics &s = Statics();
    switch (kind) {
    case E_KIND_OF_FPS_DRIVER: {
        irr::video::IVideoDriver *driver =
            m_device != nullptr ? m_device->getVideoDriver() : nullptr;
        return driver != nullptr ? std::max<std::int32_t>(driver->getFPS(), 1) : 1;
    }
    case E_KIND_OF_FPS_MEASURED:
        return std::max<std::int32_t>(s.currentFrameRate, 1);
    case E_KIND_OF_FPS_VRATE:
        // Ratios below 1 count as 1, so this never exceeds 60: a ratio of 2 gives 30, 0.5 gives
        // 60, and 10 gives 6.
        return static_cast<std::int32_t>(60.0f / std::max(s.ratio, 1.0f));
    default:
        return s.defaultFrameRate;
    }
    QORV_CATCH("QorvObject::GetFPS(E_KIND_OF_FPS kind)")
}

// Forgets the list without destroying the objects in it, and ids start again at 0.
void QorvObject::InitQorvObject() {
    ObjectStatics &s = Statics();
    s.head = nullptr;
    s.tail = nullptr;
    s.count = 0;
    std::fill(std::begin(s.classData), std::end(s.classData), 0);
    InitVrate();
}

void QorvObject::DrawDebugText(irr::gui::IGUIFont *) {}

void QorvObject::DebugText(const WCS16 *, int, int, uCHAR8, uCHAR8, uCHAR8) {}

} // namespace qorv
