// The look the toolkit's widgets get beyond what the toolkit offers: a data view's header reads in
// the text colour, ends in "…" where it is cut and shows its whole text as a tooltip; a scrolled
// window's scroll bar has room of its own beside the content instead of showing over it.
#include "ToolkitTestEnvironment.h"
#include "WindowPictures.h"

#include "ui/ToolkitLook.h"

#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <gtk/gtk.h>

namespace {

using platform::ui::ToolkitLook;
using toolkit_test::Settle;

// Depth-first search that returns the first widget of the type, including the starting widget, or
// null. The child list is a new list that the caller frees, and the loop stops at the first hit.
GtkWidget* FindWidget(GtkWidget* widget, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        return widget;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* item = children; item && !found; item = item->next)
            found = FindWidget(GTK_WIDGET(item->data), type);
        g_list_free(children);
    }
    return found;
}

// Reads the foreground colour for the widget's present state flags from its style context, so a
// hovered or insensitive widget is compared in that state.
GdkRGBA TextColour(GtkWidget* widget)
{
    GdkRGBA colour{};
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    return colour;
}

TEST(ToolkitLook, AHeaderReadsInTheTextColourEndsInDotsWhereCutAndTellsItsWholeText)
{
    REQUIRE_TOOLKIT();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Look", wxDefaultPosition, wxSize(300, 200));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // A plain label gives the colour that ordinary text gets, so the header can be compared with
    // it.
    auto* plain = new wxStaticText(frame, wxID_ANY, "Plain text");
    sizer->Add(plain);
    auto* list = new wxDataViewListCtrl(frame, wxID_ANY);
    sizer->Add(list, 1, wxEXPAND);
    frame->SetSizer(sizer);
    const wxString title = "A column title far longer than its column";
    // A 60-pixel column is far narrower than its title, so the header label has to be cut.
    wxDataViewColumn* column = list->AppendTextColumn(title, wxDATAVIEW_CELL_INERT, 60);
    list->AppendTextColumn("Next", wxDATAVIEW_CELL_INERT, 60);
    ToolkitLook::HeaderLabel(*column, title);
    // The frame is shown and settled before the checks so that the header widgets exist and have
    // their sizes.
    frame->Show();
    Settle();

    // The column's header is the GTK tree view column's button, and its label is found inside it.
    GtkWidget* header = gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
    ASSERT_NE(header, nullptr);
    GtkWidget* label = FindWidget(header, GTK_TYPE_LABEL);
    ASSERT_NE(label, nullptr);
    // The tooltip text is a new copy, freed with g_free.
    gchar* tip = gtk_widget_get_tooltip_text(header);
    EXPECT_STREQ(tip, title.utf8_str().data());
    g_free(tip);
    EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))));
    const GdkRGBA headerColour = TextColour(label);
    const GdkRGBA textColour = TextColour(plain->GetHandle());
    EXPECT_TRUE(gdk_rgba_equal(&headerColour, &textColour))
        << gdk_rgba_to_string(&headerColour) << " vs " << gdk_rgba_to_string(&textColour);
    frame->Destroy();
    Settle();
}

TEST(ToolkitLook, AScrollBarInSightHasRoomBesideTheContent)
{
    REQUIRE_TOOLKIT();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Look", wxDefaultPosition, wxSize(300, 200));
    auto* tree = new wxTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE);
    const wxTreeItemId root = tree->AddRoot("Folders");
    // Sixty expanded rows are taller than the 200-pixel frame, so the vertical bar has to be
    // shown.
    for (int i = 0; i < 60; ++i)
        tree->AppendItem(root, wxString::Format("Folder %d", i));
    tree->Expand(root);
    ToolkitLook::ScrollBarsInSight(*tree);
    frame->Show();
    Settle();

    GtkWidget* scrolled = tree->GetHandle();
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scrolled));
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(gtk_widget_get_mapped(bar));
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(scrolled));
    ASSERT_NE(content, nullptr);
    GtkAllocation whole{}, shown{}, scrollBar{};
    gtk_widget_get_allocation(scrolled, &whole);
    gtk_widget_get_allocation(content, &shown);
    gtk_widget_get_allocation(bar, &scrollBar);
    // The bar lies beside the content, not over it.
    EXPECT_GT(scrollBar.width, 0);
    // The content's right edge lying at or left of the bar's left edge shows that the two do not
    // overlap.
    EXPECT_LE(shown.x + shown.width, scrollBar.x) << shown.width << " of " << whole.width;
    frame->Destroy();
    Settle();
}

} // namespace
