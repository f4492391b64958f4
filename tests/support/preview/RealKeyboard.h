#pragma once
// Keys pressed on the X display itself (xdotool, through the XTEST extension), so that they take the
// road a seller's keys take: the display's keyboard layout, its dead keys and compose sequences, the
// toolkit's input method and the web engine's composition. Synthetic key events skip all of that.
//
//     dw::test::RealKeyboard keyboard(QStringLiteral("de"), QStringLiteral("compose:ralt"));
//     if (!keyboard.isAvailable())
//         GTEST_SKIP() << keyboard.whyNotAvailable().toStdString();
//     ASSERT_TRUE(keyboard.press({QStringLiteral("dead_acute"), QStringLiteral("e")}));
//
// The keys go to the window that has the X input focus (the active window under a window manager).
// Main thread. The layout is the display's, for every program on it: the keyboard sets it while it
// lives and puts back the one it found. A press reports a failure of xdotool, never what the
// program made of the keys: the test waits for that.

#include <QString>
#include <QStringList>

namespace dw::test {

class RealKeyboard
{
public:
    // `layout` and `option` as setxkbmap names them ("de", "compose:ralt" for a compose key); an
    // empty layout keeps the display's.
    explicit RealKeyboard(const QString& layout = QString(), const QString& option = QString());
    ~RealKeyboard();
    RealKeyboard(const RealKeyboard&) = delete;
    RealKeyboard& operator=(const RealKeyboard&) = delete;

    bool isAvailable() const { return m_why.isEmpty(); }
    QString whyNotAvailable() const { return m_why; }

    // Each key pressed and released in turn, named as X names its keysym ("dead_acute", "e",
    // "Multi_key", "space"). A keysym the layout lacks is given a spare key code only for the press,
    // which the program may not have heard of yet when the key comes: press keys of the layout.
    [[nodiscard]] bool press(const QStringList& keysyms) const;

private:
    QString m_xdotool;
    QString m_setxkbmap;
    QStringList m_restore; // setxkbmap's arguments for the layout found
    QString m_why;
};

} // namespace dw::test
