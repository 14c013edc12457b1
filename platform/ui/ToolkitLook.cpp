#include "ui/ToolkitLook.h"

#include <wx/dataview.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace platform::ui {

namespace {

// The first label in the widget or below it.
GtkWidget* LabelIn(GtkWidget* widget, int depth = 0)
{
    if (!widget || depth > 4)
        return nullptr;
    if (GTK_IS_LABEL(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item && !found; item = item->next)
        found = LabelIn(GTK_WIDGET(item->data), depth + 1);
    g_list_free(children);
    return found;
}

bool AddHeaderRule()
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return false;
    GtkCssProvider* css = gtk_css_provider_new();
    const bool loaded =
        gtk_css_provider_load_from_data(css, "treeview header button { color: @theme_fg_color; }", -1, nullptr);
    // The screen keeps its own reference for the rest of the process.
    if (loaded)
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return loaded;
}

} // namespace

void ToolkitLook::ReadableHeaders()
{
    static bool added = false;
    if (!added)
        added = AddHeaderRule();
}

void ToolkitLook::HeaderLabel(wxDataViewColumn& column, const wxString& tooltip)
{
    ReadableHeaders();
    // The toolkit hands out its tree view column as a plain widget pointer.
    GtkWidget* shown = column.GetGtkHandle();
    GtkWidget* box = shown ? gtk_tree_view_column_get_widget(GTK_TREE_VIEW_COLUMN(shown)) : nullptr;
    if (!box)
        return;
    if (GtkWidget* label = LabelIn(box))
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // On the whole header button, which holds the label's box.
    GtkWidget* widget = box;
    for (int i = 0; widget && i < 6; ++i, widget = gtk_widget_get_parent(widget)) {
        gtk_widget_set_tooltip_text(widget, tooltip.utf8_str());
        if (GTK_IS_BUTTON(widget))
            break;
    }
}

void ToolkitLook::ScrollBarsInSight(wxWindow& window)
{
    GtkWidget* widget = window.GetHandle();
    if (widget && GTK_IS_SCROLLED_WINDOW(widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
}

} // namespace platform::ui
