/*
 * Puts C functions over the component objects, so that a host handles only opaque pointers, UTF-8
 * text and result codes. A control handle holds one object; each operation on it asks that object
 * for the interface it needs through Query and returns the failure code when there is none. Bags
 * live apart from controls and meet them only in vyn_load and vyn_save. Text comes in through Wide
 * and goes out through Copy, whose memory the host gives back with vyn_free.
 */
#include "platform/component/vyncomponent.h"
#include "platform/component/Component.h"
#include "platform/component/Utf8Text.h"
#include <cstdlib>
#include <cstring>

using namespace qorv::component;

struct vyn_control {
    ComPtr<Unknown> object;
    // Set once in-place activation has succeeded and cleared by vyn_close; vyn_release reads it to
    // decide whether a close is still due.
    bool active = false;
};

// Owns its store from construction on and releases it in the destructor, so a bag is handed around
// by pointer and never copied.
struct vyn_bag {
    PropertyBagStore *store = PropertyBagStore::Create();
    std::string lastError; // why the last vyn_bag_save_file failed
    ~vyn_bag() { store->Release(); }
};

namespace {

// Takes a null text as an empty one, so callers pass their C strings on unchecked.
std::wstring Wide(const char *text) {
    return Utf8Text::DecodeLossy(text ? text : "");
}

// Allocates with malloc because vyn_free releases with free. The extra byte is for the terminator:
// three bytes of text take four. Null when the allocation fails.
char *Copy(const std::wstring &text) {
    const std::string bytes = Utf8Text::Encode(text);
    char *out = static_cast<char *>(std::malloc(bytes.size() + 1));
    if (out)
        std::memcpy(out, bytes.c_str(), bytes.size() + 1);
    return out;
}

// On failure *out stays as the caller left it, which is null in both creation functions. On
// success the raw pointer is written straight into the empty ComPtr's slot, so the handle takes
// over the reference that creation returned.
int32_t Wrap(int32_t result, Unknown *object, vyn_control **out) {
    if (Failed(result))
        return result;
    *out = new vyn_control;
    (*out)->object = ComPtr<Unknown>();
    *(*out)->object.Out() = object;
    return S_OK;
}

// Also checks the handle: a null control gives E_POINTER, so a caller may touch the control or the
// interface only after this has succeeded.
template <class T> int32_t Query(vyn_control *control, ComPtr<T> *out) {
    if (!control)
        return E_POINTER;
    return out->From(control->object.Get());
}

} // namespace

int32_t vyn_create_by_progid(const char *progid, vyn_control **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    Unknown *object = nullptr;
    const int32_t result = CreateInstanceByProgId(Wide(progid), nullptr, Unknown::IID,
                                                  reinterpret_cast<void **>(&object));
    return Wrap(result, object, out);
}

int32_t vyn_create_by_clsid(const char *clsid, vyn_control **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    Guid id;
    // Text that does not parse as a class id ends here, before any creation is tried and with *out
    // already null.
    if (!Guid::Parse(std::string(clsid ? clsid : ""), &id))
        return E_INVALIDARG;
    Unknown *object = nullptr;
    const int32_t result =
        CreateInstance(id, nullptr, Unknown::IID, reinterpret_cast<void **>(&object));
    return Wrap(result, object, out);
}

void vyn_release(vyn_control *control) {
    if (!control)
        return;
    // The close has to come first, because vyn_close still needs the object that the delete lets
    // go. Its result is dropped: the handle goes away either way.
    if (control->active)
        vyn_close(control);
    delete control;
}

int32_t vyn_safety(vyn_control *control, uint32_t *supported, uint32_t *enabled) {
    ComPtr<ObjectSafety> safety;
    const int32_t result = Query(control, &safety);
    if (Failed(result))
        return result;
    return safety->GetInterfaceSafetyOptions(Dispatch::IID, supported, enabled);
}

int32_t vyn_type_name(vyn_control *control, char **name) {
    ComPtr<OleControl> ole;
    int32_t result = Query(control, &ole);
    if (Failed(result) || !name)
        return Failed(result) ? result : E_POINTER;
    std::wstring text;
    result = ole->GetUserTypeName(&text);
    *name = Succeeded(result) ? Copy(text) : nullptr;
    return result;
}

int32_t vyn_misc_status(vyn_control *control, uint32_t *status) {
    ComPtr<OleControl> ole;
    const int32_t result = Query(control, &ole);
    return Failed(result) ? result : ole->GetMiscStatus(status);
}

// Works in two steps: the name is turned into a dispid, then the value is put under it as a text
// variant. An unknown name returns the lookup's code and nothing is put.
int32_t vyn_set_property(vyn_control *control, const char *name, const char *value) {
    ComPtr<Dispatch> dispatch;
    int32_t result = Query(control, &dispatch);
    if (Failed(result))
        return result;
    int32_t dispid = 0;
    result = dispatch->GetIDOfName(Wide(name), &dispid);
    if (Failed(result))
        return result;
    Variant v = Variant::Text(Wide(value));
    return dispatch->Invoke(dispid, Dispatch::E_INVOKE_PROPERTYPUT, &v);
}

// *value is null from the start and is filled only after the lookup, the read and the conversion
// have all succeeded, so a host may pass it to vyn_free after a failure too.
int32_t vyn_get_property(vyn_control *control, const char *name, char **value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    ComPtr<Dispatch> dispatch;
    int32_t result = Query(control, &dispatch);
    if (Failed(result))
        return result;
    int32_t dispid = 0;
    result = dispatch->GetIDOfName(Wide(name), &dispid);
    if (Failed(result))
        return result;
    Variant v;
    result = dispatch->Invoke(dispid, Dispatch::E_INVOKE_PROPERTYGET, &v);
    if (Failed(result))
        return result;
    Variant text;
    // The property arrives in its own type; a number, for example, becomes text only here.
    result = v.ChangeType(Variant::E_VT_TEXT, &text);
    if (Succeeded(result))
        *value = Copy(text.TextValue());
    return result;
}

int32_t vyn_property_count(vyn_control *control, uint32_t *count) {
    ComPtr<Dispatch> dispatch;
    const int32_t result = Query(control, &dispatch);
    return Failed(result) ? result : dispatch->GetMemberCount(count);
}

int32_t vyn_property_name(vyn_control *control, uint32_t index, char **name) {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    ComPtr<Dispatch> dispatch;
    int32_t result = Query(control, &dispatch);
    if (Failed(result))
        return result;
    MemberDescription member;
    result = dispatch->GetMember(index, &member);
    if (Succeeded(result))
        *name = Copy(member.name);
    return result;
}

vyn_bag *vyn_bag_new(void) {
    return new vyn_bag;
}

void vyn_bag_free(vyn_bag *bag) {
    delete bag;
}

int32_t vyn_bag_set(vyn_bag *bag, const char *name, const char *value) {
    if (!bag)
        return E_POINTER;
    // Values are stored as text whatever they stand for, so whoever reads the bag has to convert
    // them.
    return bag->store->Write(Wide(name), Variant::Text(Wide(value)));
}

int32_t vyn_bag_load_file(vyn_bag *bag, const char *path) {
    if (!bag || !path)
        return E_POINTER;
    return bag->store->LoadFile(path) ? S_OK : E_FAIL;
}

int32_t vyn_bag_save_file(vyn_bag *bag, const char *path) {
    if (!bag || !path)
        return E_POINTER;
    // The store reports only true or false here; the reason goes into lastError, which
    // vyn_bag_error hands out.
    return bag->store->SaveFile(path, &bag->lastError) ? S_OK : E_FAIL;
}

// Points into the bag's own string: the text must be copied if it is needed after the next save or
// after vyn_bag_free. A null bag gives an empty text.
const char *vyn_bag_error(vyn_bag *bag) {
    return bag ? bag->lastError.c_str() : "";
}

int32_t vyn_init_new(vyn_control *control) {
    ComPtr<PersistPropertyBag> persist;
    const int32_t result = Query(control, &persist);
    return Failed(result) ? result : persist->InitNew();
}

int32_t vyn_load(vyn_control *control, vyn_bag *bag) {
    if (!bag)
        return E_POINTER;
    ComPtr<PersistPropertyBag> persist;
    const int32_t result = Query(control, &persist);
    return Failed(result) ? result : persist->Load(bag->store);
}

int32_t vyn_save(vyn_control *control, vyn_bag *bag) {
    if (!bag)
        return E_POINTER;
    ComPtr<PersistPropertyBag> persist;
    const int32_t result = Query(control, &persist);
    return Failed(result) ? result : persist->Save(bag->store, true);
}

int32_t vyn_activate(vyn_control *control, unsigned long parent, int32_t x, int32_t y,
                     int32_t width, int32_t height) {
    ComPtr<OleControl> ole;
    int32_t result = Query(control, &ole);
    if (Failed(result))
        return result;
    // The flag changes only on success, so a failed first activation leaves nothing for
    // vyn_release to close.
    result = ole->DoVerb(OleControl::VERB_INPLACEACTIVATE, parent, Rect{x, y, width, height});
    if (Succeeded(result))
        control->active = true;
    return result;
}

int32_t vyn_move(vyn_control *control, int32_t x, int32_t y, int32_t width, int32_t height) {
    ComPtr<OleControl> ole;
    const int32_t result = Query(control, &ole);
    return Failed(result) ? result : ole->SetObjectRects(Rect{x, y, width, height});
}

int32_t vyn_show_properties(vyn_control *control, unsigned long parent) {
    ComPtr<OleControl> ole;
    const int32_t result = Query(control, &ole);
    return Failed(result) ? result : ole->DoVerb(OleControl::VERB_PROPERTIES, parent, Rect{});
}

int32_t vyn_close(vyn_control *control) {
    ComPtr<OleControl> ole;
    const int32_t result = Query(control, &ole);
    if (Failed(result))
        return result;
    // Cleared before Close runs, so that a failing Close is not tried again by vyn_release.
    control->active = false;
    return ole->Close();
}

void vyn_pump(int ms) {
    Apartment::Pump(ms);
}

void vyn_free(void *text) {
    std::free(text);
}
