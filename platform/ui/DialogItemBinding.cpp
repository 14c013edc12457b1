/*
 * Mirrors a platform dialog item onto a toolkit control and carries the user's input on the
 * control back to the item. BindDialogItem makes an ItemView, installs it with BindWindowView, and
 * asks WatchDialogItem to call its Show whenever the item changes. Control events turn into item
 * messages: BM_CLICK, typed text or combo selection. The callbacks hold the view only weakly, so
 * they do nothing once it is gone. Destroying the control detaches the view and removes the watch
 * and the view from the item.
 */
#include "ui/DialogItemBinding.h"

#include "base/DialogItems.h"
#include "base/Resources.h"
#include "ui/ToolkitImages.h"
#include "base/Window.h"
#include "base/WindowView.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

namespace platform::ui {

namespace {

std::string ItemText(HWND item)
{
    // One extra character leaves room for the terminator GetWindowTextA writes. The resize to the
    // count it returns drops the unused tail.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Shows the item's state in the control.
class ItemView : public WindowView {
public:
    // m_control becomes null once the control is destroyed or detached, and every member checks it
    // first.
    ItemView(HWND item, wxWindow* control) : m_item(item), m_control(control) {}

    // Only the enabled flag comes from state. Text, check and image are re-read from the item by
    // Show.
    void Apply(const WindowViewState& state) override
    {
        if (!m_control)
            return;
        if (m_control->IsEnabled() != state.enabled)
            m_control->Enable(state.enabled);
        Show();
    }
    void Raise() override
    {
        if (m_control)
            m_control->SetFocus();
    }
    void WindowDestroyed() override { m_control = nullptr; }

    // The item's text and check state into the control, without the control's own events.
    void Show()
    {
        if (!m_control)
            return;
        const wxString text = wxString::FromUTF8(ItemText(m_item));
        // Read for every kind of item, but used only by the check box and radio button branches.
        const UINT check = static_cast<UINT>(SendMessageA(m_item, BM_GETCHECK, 0, 0));
        if (auto* edit = dynamic_cast<wxTextCtrl*>(m_control)) {
            if (edit->GetValue() != text) {
                // The caret stays where the user had it: a key past the item's length limit
                // is cut off the end and the next goes after it, not in front.
                const long caret = edit->GetInsertionPoint();
                // ChangeValue raises no text event, so the edit's handler does not send this text
                // back into the item.
                edit->ChangeValue(text);
                // Clamped to the new length: a caret at 10 in a text cut to 8 goes to 8.
                edit->SetInsertionPoint(std::min(caret, edit->GetLastPosition()));
            }
        } else if (auto* box = dynamic_cast<wxCheckBox*>(m_control)) {
            if (box->GetLabel() != text)
                box->SetLabel(text);
            if (box->Is3State())
                box->Set3StateValue(check == BST_INDETERMINATE ? wxCHK_UNDETERMINED
                                    : check == BST_CHECKED    ? wxCHK_CHECKED
                                                              : wxCHK_UNCHECKED);
            else
                box->SetValue(check == BST_CHECKED);
        } else if (auto* radio = dynamic_cast<wxRadioButton*>(m_control)) {
            if (radio->GetLabel() != text)
                radio->SetLabel(text);
            // A toolkit radio button cannot be unchecked by itself; its group follows the
            // item that is checked.
            if (check == BST_CHECKED && !radio->GetValue())
                radio->SetValue(true);
        } else if (auto* combo = dynamic_cast<wxComboBox*>(m_control)) {
            // Refilling the list clears the toolkit's edit, which reports a text change.
            m_showing = true;
            ShowCombo(*combo, text);
            m_showing = false;
        } else if (auto* picture = dynamic_cast<wxStaticBitmap*>(m_control)) {
            ShowPicture(*picture);
        } else if (m_control->GetLabel() != text) {
            m_control->SetLabel(text);
        }
    }

    void Detach() { m_control = nullptr; }
    // While the control follows the item: what the control reports then is the program's own
    // change, not the user's.
    bool Showing() const { return m_showing; }

private:
    void ShowCombo(wxComboBox& combo, const wxString& text)
    {
        wxArrayString entries;
        for (const std::string& entry : ComboItems(m_item))
            entries.Add(wxString::FromUTF8(entry));
        // The list is replaced only when it differs, since replacing it clears the combo's edit
        // text.
        if (combo.GetStrings() != entries)
            combo.Set(entries);
        const int current = static_cast<int>(SendMessageA(m_item, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 for no selection. That case, or an index past the toolkit list,
        // leaves the selection as it is.
        if (current >= 0 && current < static_cast<int>(combo.GetCount()) && combo.GetSelection() != current)
            combo.SetSelection(current);
        if (combo.GetValue() != text)
            combo.ChangeValue(text);
    }

    void ShowPicture(wxStaticBitmap& picture)
    {
        // An icon is preferred; a bitmap is asked for only when the item has no icon.
        HANDLE image = reinterpret_cast<HANDLE>(SendMessageA(m_item, STM_GETICON, 0, 0));
        const bool icon = image != nullptr;
        if (!icon)
            image = reinterpret_cast<HANDLE>(SendMessageA(m_item, STM_GETIMAGE, IMAGE_BITMAP, 0));
        // The same handle as last time means no conversion. m_image starts null, so an item
        // without an image leaves the control untouched.
        if (image == m_image)
            return;
        m_image = image;
        wxBitmap bitmap;
        if (icon)
            bitmap.CopyFromIcon(IconOf(static_cast<HICON>(image)));
        else if (image)
            bitmap = BitmapOf(static_cast<HBITMAP>(image));
        // A failed conversion clears the picture instead of leaving the old one.
        picture.SetBitmap(bitmap.IsOk() ? bitmap : wxNullBitmap);
    }

    HWND m_item;
    wxWindow* m_control;
    HANDLE m_image = nullptr;
    bool m_showing = false;
};

} // namespace

bool BindDialogItem(HWND item, wxWindow* control)
{
    // A null control, a dead item or an item with control ID 0 is refused, and nothing is bound.
    if (!control || !IsWindow(item) || !GetDlgCtrlID(item))
        return false;
    // Only these control classes are mirrored; any other returns false.
    const bool known = dynamic_cast<wxTextCtrl*>(control) || dynamic_cast<wxCheckBox*>(control) ||
                       dynamic_cast<wxRadioButton*>(control) || dynamic_cast<wxButton*>(control) ||
                       dynamic_cast<wxStaticText*>(control) || dynamic_cast<wxComboBox*>(control) ||
                       dynamic_cast<wxStaticBitmap*>(control) || dynamic_cast<wxStaticBox*>(control);
    if (!known)
        return false;
    auto view = std::make_shared<ItemView>(item, control);
    std::weak_ptr<ItemView> weak = view;
    // Captures a weak_ptr, so the watch does not keep the view alive.
    WatchDialogItem(item, [weak] {
        if (const auto v = weak.lock())
            v->Show();
    });
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control); edit && !edit->IsEditable()) {
        // A read-only field is for reading: no caret, no focus ring, not a stop of Tab.
        edit->SetCanFocus(false);
        edit->DisableFocusFromKeyboard();
    }
    if (dynamic_cast<wxTextCtrl*>(control)) {
        // Each change of the edit's text is typed into the item. Show's own updates use
        // ChangeValue and do not reach here.
        control->Bind(wxEVT_TEXT, [item, control](wxCommandEvent& event) {
            TypeDialogItemText(item, static_cast<wxTextCtrl*>(control)->GetValue().utf8_string());
            event.Skip();
        });
    } else if (dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxRadioButton*>(control)) {
        // A click is the platform's click; the control then shows the item's state (a check box
        // the program drives itself keeps the program's state).
        const auto click = [item, weak](wxCommandEvent& event) {
            // The item applies the click by its own style. Show then re-reads the item, so the
            // control always ends up matching it.
            SendMessageA(item, BM_CLICK, 0, 0);
            if (const auto v = weak.lock())
                v->Show();
            event.Skip();
        };
        if (dynamic_cast<wxCheckBox*>(control))
            control->Bind(wxEVT_CHECKBOX, click);
        else
            control->Bind(wxEVT_RADIOBUTTON, click);
    } else if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
        combo->Bind(wxEVT_TEXT, [item, combo, weak](wxCommandEvent& event) {
            // Text that Show put into the combo is not sent back to the item. With the view gone,
            // the text is forwarded unconditionally.
            if (const auto v = weak.lock(); !v || !v->Showing())
                TypeDialogItemText(item, combo->GetValue().utf8_string());
            event.Skip();
        });
        combo->Bind(wxEVT_COMBOBOX, [item, combo, weak](wxCommandEvent& event) {
            if (const auto v = weak.lock(); !v || !v->Showing())
                SelectComboItem(item, combo->GetSelection());
            event.Skip();
        });
    } else if (dynamic_cast<wxButton*>(control)) {
        // No Skip: the button event ends here after the item's click.
        control->Bind(wxEVT_BUTTON, [item](wxCommandEvent&) { SendMessageA(item, BM_CLICK, 0, 0); });
    }
    control->Bind(wxEVT_DESTROY, [item, weak, control](wxWindowDestroyEvent& event) {
        // The destroy event can reach this handler for other windows too. Only the bound control's
        // own destruction unhooks the item.
        if (event.GetEventObject() == control) {
            if (const auto v = weak.lock())
                v->Detach();
            // The item may already be gone; unhooking is done only while it exists.
            if (IsWindow(item)) {
                WatchDialogItem(item, nullptr);
                BindWindowView(item, nullptr);
            }
        }
        event.Skip();
    });
    // The view is installed last, after every handler is bound.
    BindWindowView(item, view);
    return true;
}

} // namespace platform::ui
