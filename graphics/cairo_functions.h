// The functions of cairo that the raster and its fonts use. cairo, and the libraries it brings
// (pixman, PNG, the X11 and xcb family), is opened at the first line drawn or font made
// (platform/shared_library.h): a program that never draws starts without them. Only the cairo
// raster and its fonts include this.
#pragma once

#include "platform/shared_library.h"

#include <cairo.h>

namespace q9 {

#define Q9_CAIRO_FUNCTIONS(X)                                                                      \
    X(cairo_arc)                                                                                   \
    X(cairo_arc_negative)                                                                          \
    X(cairo_close_path)                                                                            \
    X(cairo_create)                                                                                \
    X(cairo_destroy)                                                                               \
    X(cairo_fill)                                                                                  \
    X(cairo_image_surface_create)                                                                  \
    X(cairo_image_surface_create_for_data)                                                         \
    X(cairo_image_surface_get_data)                                                                \
    X(cairo_image_surface_get_stride)                                                              \
    X(cairo_line_to)                                                                               \
    X(cairo_matrix_init_identity)                                                                  \
    X(cairo_matrix_init_rotate)                                                                    \
    X(cairo_matrix_init_scale)                                                                     \
    X(cairo_matrix_init_translate)                                                                 \
    X(cairo_matrix_multiply)                                                                       \
    X(cairo_matrix_scale)                                                                          \
    X(cairo_matrix_transform_distance)                                                             \
    X(cairo_matrix_transform_point)                                                                \
    X(cairo_move_to)                                                                               \
    X(cairo_new_path)                                                                              \
    X(cairo_pattern_create_for_surface)                                                            \
    X(cairo_pattern_destroy)                                                                       \
    X(cairo_pattern_set_extend)                                                                    \
    X(cairo_pattern_set_filter)                                                                    \
    X(cairo_rectangle)                                                                             \
    X(cairo_restore)                                                                               \
    X(cairo_rotate)                                                                                \
    X(cairo_save)                                                                                  \
    X(cairo_set_antialias)                                                                         \
    X(cairo_set_fill_rule)                                                                         \
    X(cairo_set_line_cap)                                                                          \
    X(cairo_set_line_join)                                                                         \
    X(cairo_set_line_width)                                                                        \
    X(cairo_set_source)                                                                            \
    X(cairo_set_source_rgb)                                                                        \
    X(cairo_stroke)                                                                                \
    X(cairo_surface_destroy)                                                                       \
    X(cairo_surface_flush)                                                                         \
    X(cairo_surface_mark_dirty)                                                                    \
    X(cairo_surface_status)                                                                        \
    X(cairo_translate)

// The members come from the list above, one per name: X(cairo_arc) becomes
// Q9_LIBRARY_POINTER(cairo_arc), and so on in list order. No semicolon follows the expansion
// because the pointer macro has to end each declaration itself. To use another cairo function, add
// its name to the list, spelt exactly as in cairo.h. Calling it directly would also compile, since
// cairo.h declares it, but would tie the program to the library at link time and undo the late
// opening. Callers reach the table through Cairo(), whose const reference keeps them from changing
// the members.
struct CairoFunctions {
    Q9_CAIRO_FUNCTIONS(Q9_LIBRARY_POINTER)
};

// cairo's functions, loaded the first time; throws LibraryUnavailable when cairo cannot be
// loaded (the statement that draws fails with an error naming it).
const CairoFunctions &Cairo();

} // namespace q9
