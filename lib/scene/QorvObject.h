#pragma once
// The base of every scene object: class, author, running number, the engine-wide list of live
// objects, and the statics every object shares (engine mutex, drawing-thread COM flag, per-class
// integers, time base).
#include "foundation/QorvBase.h"
#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"

namespace irr {
class IrrlichtDevice;
namespace gui {
class IGUIFont;
}
} // namespace irr

namespace qorv {

class ExclusiveAccess;

//! The kind of a scene object.
enum E_QORVOBJECT_CLASS : std::int32_t {
    E_QORVOBJECT_CLASS_NONE = 0,
    E_QORVOBJECT_CLASS_CAMERA = 1,
    E_QORVOBJECT_CLASS_CHARACTER = 2,
    E_QORVOBJECT_CLASS_MODEL = 3,
    E_QORVOBJECT_CLASS_DRAWING = 4,
    E_QORVOBJECT_CLASS_PROP = 5,
    E_QORVOBJECT_CLASS_SET = 6,
    E_QORVOBJECT_CLASS_LIGHT = 7,
    E_QORVOBJECT_CLASS_SOUND = 8,
    E_QORVOBJECT_CLASS_MOVIE = 9,
    E_QORVOBJECT_CLASS_PARTS = 10,
    E_QORVOBJECT_CLASS_OTHER = 11,
    E_QORVOBJECT_CLASS_END = 12,  //!< one past the last class: refused when set
    E_QORVOBJECT_CLASS_ALL = 9999 //!< refused when set; matches every class in lookups
};

//! Who made an object.
enum E_QORVOBJECT_AUTHOR : std::int32_t {
    E_QORVOBJECT_AUTHOR_SCRIPT = 0,
    E_QORVOBJECT_AUTHOR_SYSTEM = 1,
};

//! Which frame rate GetFPS reports.
enum E_KIND_OF_FPS : std::int32_t {
    E_KIND_OF_FPS_DRIVER = 0,   //!< the video driver's own rate
    E_KIND_OF_FPS_MEASURED = 1, //!< the last rate handed to SetVrate
    E_KIND_OF_FPS_VRATE = 2,    //!< the rate implied by the time-base ratio
};

//! The one constructor argument of every scene object.
struct QorvObjectArgument {
    irr::IrrlichtDevice *device = nullptr;
    E_TYPE_ENCODE encoding = E_TYPE_ENCODE_NONE;
};

class QORV_API QorvObject : public QorvBase {
public:
    //! Joins the end of the instance list; a null device is logged and accepted.
    explicit QorvObject(const QorvObjectArgument &argument);
    //! Leaves the instance list.
    ~QorvObject() override;
    QorvObject(const QorvObject &) = delete;
    QorvObject &operator=(const QorvObject &) = delete;

    //! Per-frame state update; nothing in the base.
    virtual void Animation() {}
    //! Applies the state to the scene nodes; nothing in the base.
    virtual void Setgraphics() {}

    //! Ends of the list of live scene objects (null when empty).
    static QorvObject *GetInstanceHead();
    static QorvObject *GetInstanceTail();
    QorvObject *GetInstanceNext() const { return m_next; }
    QorvObject *GetInstancePrev() const { return m_prev; }

    //! The first live object of that author, class (any with E_QORVOBJECT_CLASS_ALL) and exact
    //! name; null when none matches or name is null.
    QorvObject *GetQorvObjectByName(const WCS16 *name, E_QORVOBJECT_CLASS kind,
                                    E_QORVOBJECT_AUTHOR author) const;
    QorvObject *GetQorvObjectByName(const CHAR8 *name, E_QORVOBJECT_CLASS kind,
                                    E_QORVOBJECT_AUTHOR author) const;

    E_QORVOBJECT_CLASS GetQorvObjectClass() const { return m_class; }
    E_QORVOBJECT_AUTHOR GetAuthor() const { return m_author; }

    //! Stores the player's engine mutex (null at shut-down).
    static void SetExclusiveAccess(ExclusiveAccess *mutex);

    //! Begins COM on the calling thread (nothing to begin on this system); logs at TRACE with
    //! the place name ("QorvObject" for null) and reports success.
    static bool InitializeComObject(const CHAR8 *place);
    //! Ends COM on the calling thread; logs at TRACE and returns true.
    static bool TerminateComObject(const CHAR8 *place);
    static void SetComStatusInit(bool initialized);
    static bool GetComStatusInit();

    //! Current rate = default, ratio 1.0, counter 0, the five samples 1.0.
    static void InitVrate();
    //! One rendered frame at fps (-1 while a step request stands): median of the last five
    //! 60 / fps samples, at most 5.0; -1 gives 10.0 and leaves the samples alone.
    static void SetVrate(std::int32_t fps);
    //! The time-base ratio.
    FLOAT32 GetVrate() const;
    //! A frame rate of the given kind (see E_KIND_OF_FPS); any other kind: the default rate.
    std::int32_t GetFPS(E_KIND_OF_FPS kind) const;

    //! Empties the instance list without touching the objects, count and class integers to 0,
    //! then InitVrate. Only after every scene object has been deleted.
    static void InitQorvObject();

    //! Does nothing; kept for the exported interface.
    static void DrawDebugText(irr::gui::IGUIFont *font);

protected:
    //! 12 and 9999 are refused: the class becomes 11, a WARNING is logged and false returned.
    bool SetQorvObjectClass(E_QORVOBJECT_CLASS kind);
    void SetAuthor(E_QORVOBJECT_AUTHOR author) { m_author = author; }
    uINT32 GetID() const { return m_id; }

    //! The integer of this object's class; nothing for classes outside 0..11.
    void SetGlobalData(std::int32_t value);
    std::int32_t GetGlobalData() const;

    //! The engine mutex the player stored (null before start-up and after shut-down).
    ExclusiveAccess *GetExclusiveAccess() const;

    irr::IrrlichtDevice *GetDevice() const { return m_device; }

    //! Does nothing; kept for the exported interface.
    void DebugText(const WCS16 *text, int x, int y, uCHAR8 red, uCHAR8 green, uCHAR8 blue);

private:
    uINT32 m_id = 0;
    E_QORVOBJECT_AUTHOR m_author = E_QORVOBJECT_AUTHOR_SCRIPT;
    E_QORVOBJECT_CLASS m_class = E_QORVOBJECT_CLASS_NONE;
    QorvObject *m_prev = nullptr;
    QorvObject *m_next = nullptr;
    irr::IrrlichtDevice *m_device = nullptr;
};

} // namespace qorv
