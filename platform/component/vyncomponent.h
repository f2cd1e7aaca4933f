/* The component layer's plain C interface for hosts: create a registered control by ProgID or
   class id, read its safety answers, set and get its properties, load and save a property bag,
   place it in an X11 window the host owns, open its property frame, and close it.

   Texts are UTF-8. Results are 32-bit codes (0 = success, negative = failure). Every control
   belongs to the thread that created it; that thread runs the GLib default main context, or, in
   a bare Xlib host, calls vyn_pump in its loop. */
#ifndef VYNCOMPONENT_H
#define VYNCOMPONENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VYN_API __attribute__((visibility("default")))

typedef struct vyn_control vyn_control;
typedef struct vyn_bag vyn_bag;

/* Creation; *out is null on failure. */
VYN_API int32_t vyn_create_by_progid(const char *progid, vyn_control **out);
VYN_API int32_t vyn_create_by_clsid(const char *clsid, vyn_control **out);
/* Closes the control's window (if any) and releases it. */
VYN_API void vyn_release(vyn_control *control);

/* The safety answers for the control's dispatch interface. */
VYN_API int32_t vyn_safety(vyn_control *control, uint32_t *supported, uint32_t *enabled);
VYN_API int32_t vyn_type_name(vyn_control *control, char **name);
VYN_API int32_t vyn_misc_status(vyn_control *control, uint32_t *status);

/* Properties by name (any case). Values go in as text and are converted; vyn_get_property
   gives text to free with vyn_free. */
VYN_API int32_t vyn_set_property(vyn_control *control, const char *name, const char *value);
VYN_API int32_t vyn_get_property(vyn_control *control, const char *name, char **value);
/* The number of properties its type information lists, and the name of one. */
VYN_API int32_t vyn_property_count(vyn_control *control, uint32_t *count);
VYN_API int32_t vyn_property_name(vyn_control *control, uint32_t index, char **name);

/* Property bags. */
VYN_API vyn_bag *vyn_bag_new(void);
VYN_API void vyn_bag_free(vyn_bag *bag);
VYN_API int32_t vyn_bag_set(vyn_bag *bag, const char *name, const char *value);
VYN_API int32_t vyn_bag_load_file(vyn_bag *bag, const char *path);
VYN_API int32_t vyn_bag_save_file(vyn_bag *bag, const char *path);
/* Why the last vyn_bag_save_file of the bag failed, in the system's words ("No space left on
   device"); empty after a success. Owned by the bag. */
VYN_API const char *vyn_bag_error(vyn_bag *bag);
VYN_API int32_t vyn_init_new(vyn_control *control);
VYN_API int32_t vyn_load(vyn_control *control, vyn_bag *bag);
VYN_API int32_t vyn_save(vyn_control *control, vyn_bag *bag);

/* In-place activation in X11 window `parent` at the rectangle, moving, the property frame. */
VYN_API int32_t vyn_activate(vyn_control *control, unsigned long parent, int32_t x, int32_t y,
                             int32_t width, int32_t height);
VYN_API int32_t vyn_move(vyn_control *control, int32_t x, int32_t y, int32_t width, int32_t height);
VYN_API int32_t vyn_show_properties(vyn_control *control, unsigned long parent);
VYN_API int32_t vyn_close(vyn_control *control);

/* Runs the GLib default main context for about `ms` milliseconds. */
VYN_API void vyn_pump(int ms);
VYN_API void vyn_free(void *text);

#ifdef __cplusplus
}
#endif

#endif
