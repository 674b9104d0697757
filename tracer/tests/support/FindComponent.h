#pragma once
// A window's component as a test reaches it: by its object name, as the
// language files find it.

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace gx514 {

// The component of that name and class under `window`; a missing one fails
// the test that asks for it.
template <class T>
T* FindComponent(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("the window has no component ") + name);
    return found;
}

}  // namespace gx514
