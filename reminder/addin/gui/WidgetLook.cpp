/*
 * Looks the widget library's and GLib's functions up by name in the running process once, and uses
 * them to reach below the toolkit's wrappers. Everything depends on one shared lookup: `ok` is
 * true only when every name is found and a style sheet giving buttons the theme's foreground
 * colour loads. HeaderLabel goes from a data view column's native handle to its header widget,
 * sets the first label found there to ellipsize, then climbs the parents setting the tooltip until
 * it reaches the button, which takes the style sheet. ScrollBarsInSight turns overlay scrolling
 * off on a window whose native handle is a scrolled window. Where `ok` is false, both return
 * without changing anything.
 */
#include "WidgetLook.h"

#include <wx/dataview.h>

#include <dlfcn.h>

#include <type_traits>

namespace {

// The few calls of the widget library used here, looked up in the running process.
struct WidgetCalls {
    // Has the layout of a GLib list node, so the list the children call returns can be walked by
    // `next`.
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    using Type = unsigned long;

    void* (*columnWidget)(void*) = nullptr;        // gtk_tree_view_column_get_widget
    List* (*children)(void*) = nullptr;            // gtk_container_get_children
    void (*freeList)(List*) = nullptr;             // g_list_free
    Type (*labelType)() = nullptr;                 // gtk_label_get_type
    Type (*containerType)() = nullptr;             // gtk_container_get_type
    int (*isA)(void*, Type) = nullptr;             // g_type_check_instance_is_a
    void (*setEllipsize)(void*, int) = nullptr;    // gtk_label_set_ellipsize
    void (*setTooltip)(void*, const char*) = nullptr; // gtk_widget_set_tooltip_text
    void* (*parent)(void*) = nullptr;              // gtk_widget_get_parent
    Type (*buttonType)() = nullptr;                // gtk_button_get_type
    void* (*newCss)() = nullptr;                   // gtk_css_provider_new
    int (*loadCss)(void*, const char*, long, void**) = nullptr; // gtk_css_provider_load_from_data
    void* (*styleOf)(void*) = nullptr;             // gtk_widget_get_style_context
    void (*addProvider)(void*, void*, unsigned) = nullptr; // gtk_style_context_add_provider
    Type (*scrolledType)() = nullptr;              // gtk_scrolled_window_get_type
    void (*setOverlay)(void*, int) = nullptr;      // gtk_scrolled_window_set_overlay_scrolling

    // Callers check this before calling through any pointer, since a failed lookup leaves that
    // pointer and every later one null.
    bool ok = false;
    // One style provider, made here and added to every header button HeaderLabel reaches.
    void* m_css = nullptr;

    WidgetCalls()
    {
        // Casts what dlsym returns to the exact type of the pointer passed in, so one lambda fills
        // pointers of every signature. The && chain stops at the first name not found.
        auto find = [](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(RTLD_DEFAULT, name));
            return call != nullptr;
        };
        ok = find(columnWidget, "gtk_tree_view_column_get_widget") && find(children, "gtk_container_get_children") &&
             find(freeList, "g_list_free") && find(labelType, "gtk_label_get_type") &&
             find(containerType, "gtk_container_get_type") && find(isA, "g_type_check_instance_is_a") &&
             find(setEllipsize, "gtk_label_set_ellipsize") && find(setTooltip, "gtk_widget_set_tooltip_text") &&
             find(parent, "gtk_widget_get_parent") && find(buttonType, "gtk_button_get_type") &&
             find(newCss, "gtk_css_provider_new") && find(loadCss, "gtk_css_provider_load_from_data") &&
             find(styleOf, "gtk_widget_get_style_context") && find(addProvider, "gtk_style_context_add_provider") &&
             find(scrolledType, "gtk_scrolled_window_get_type") &&
             find(setOverlay, "gtk_scrolled_window_set_overlay_scrolling");
        if (ok) {
            // Headers in the text colour: the theme's dimmed one reads as disabled.
            m_css = newCss();
            // A length of -1 reads the style text up to its terminating zero. A null error pointer
            // drops the error's details, keeping only the success flag.
            ok = m_css && loadCss(m_css, "button { color: @theme_fg_color; }", -1, nullptr);
        }
    }

    // The first label in the widget or below it.
    void* LabelIn(void* widget, int depth = 0) const
    {
        // The depth bound stops the search five levels below the header widget.
        if (!widget || depth > 4)
            return nullptr;
        if (isA(widget, labelType()))
            return widget;
        // Neither a label nor a container: there are no children to search.
        if (!isA(widget, containerType()))
            return nullptr;
        void* found = nullptr;
        List* list = children(widget);
        for (List* item = list; item && !found; item = item->next)
            found = LabelIn(item->data, depth + 1);
        // The child list is newly allocated per call and is freed whether or not a label was
        // found.
        freeList(list);
        return found;
    }
};

const WidgetCalls& Calls()
{
    // Built on the first call only, so a failed lookup also stays failed for the rest of the
    // process.
    static const WidgetCalls calls;
    return calls;
}

constexpr int kEllipsizeEnd = 3;               // PANGO_ELLIPSIZE_END
constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION

} // namespace

namespace WidgetLook {

void HeaderLabel(wxDataViewColumn& column, const wxString& tooltip)
{
    const WidgetCalls& calls = Calls();
    // A column without a native handle has no header widget to reach yet.
    if (!calls.ok || !column.GetGtkHandle())
        return;
    void* box = calls.columnWidget(column.GetGtkHandle());
    if (!box)
        return;
    if (void* label = calls.LabelIn(box))
        calls.setEllipsize(label, kEllipsizeEnd);
    // On the whole header button, which holds the label's box.
    void* widget = box;
    // Climbs at most six levels. Each widget passed gets the tooltip, so it shows over the whole
    // header, and the climb stops at the first button. If no button lies within six levels, the
    // tooltips are set but the colour is not.
    for (int i = 0; widget && i < 6; ++i, widget = calls.parent(widget)) {
        calls.setTooltip(widget, tooltip.utf8_str());
        if (calls.isA(widget, calls.buttonType())) {
            // Application priority puts the provider's colour above the theme's own.
            calls.addProvider(calls.styleOf(widget), calls.m_css, kApplicationPriority);
            break;
        }
    }
}

void ScrollBarsInSight(wxWindow& window)
{
    const WidgetCalls& calls = Calls();
    void* widget = window.GetHandle();
    // The handle is checked because not every window's native handle is a scrolled window.
    if (calls.ok && widget && calls.isA(widget, calls.scrolledType()))
        calls.setOverlay(widget, 0);
}

} // namespace WidgetLook
