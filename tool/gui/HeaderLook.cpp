/*
 * Finds GTK's style functions by name in the running process and installs one CSS rule for tree
 * view headers on the default screen, once per process. If any function is missing or the rule
 * fails to load, nothing is changed.
 */
#include "HeaderLook.h"

#include <dlfcn.h>


namespace {

template <typename Call>
bool Find(Call& call, const char* name)
{
    // RTLD_DEFAULT searches the libraries the process has already loaded, so nothing is linked or
    // loaded here.
    call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
    return call != nullptr;
}

bool Apply()
{
    void* (*newCss)() = nullptr;                                  // gtk_css_provider_new
    int (*loadCss)(void*, const char*, long, void**) = nullptr;   // gtk_css_provider_load_from_data
    void* (*defaultScreen)() = nullptr;                           // gdk_screen_get_default
    void (*addForScreen)(void*, void*, unsigned) = nullptr;       // gtk_style_context_add_provider_for_screen
    if (!Find(newCss, "gtk_css_provider_new") || !Find(loadCss, "gtk_css_provider_load_from_data") ||
        !Find(defaultScreen, "gdk_screen_get_default") ||
        !Find(addForScreen, "gtk_style_context_add_provider_for_screen"))
        return false;
    void* screen = defaultScreen();
    void* css = newCss();
    // A length of -1 means the text ends at its NUL; load errors are not collected.
    if (!screen || !css || !loadCss(css, "treeview header button { color: @theme_fg_color; }", -1, nullptr))
        return false;
    constexpr unsigned kApplicationPriority = 600; // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
    // The screen keeps the provider for the rest of the process.
    addForScreen(screen, css, kApplicationPriority);
    return true;
}

} // namespace

namespace HeaderLook {

void ReadableHeaders()
{
    // The function-local static runs Apply only on the first call, and only once even with
    // concurrent callers.
    static const bool applied = Apply();
    (void)applied;
}

} // namespace HeaderLook
