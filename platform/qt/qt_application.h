#pragma once
// The Qt application's share of the platform layer: the default display of exceptions that
// reach the user-interface loop, and the start-up that tells the library about the desktop
// (screen facts, system colours, the open dialog).
//
// An exception raised by the library inside an event handler is shown in a message box and the
// loop goes on; the window stays usable. Three layers catch it: the view host around every call
// into its control, VXQtGuard around the application's own handlers (button clicks), and
// TVXQtApplication::notify for anything else that reaches the loop.
#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace vx {

// How an exception's message is shown. The default opens a message box over the active window
// once the current event has been handled. Returns the previous display; an empty function
// restores the default.
using TVXQtExceptionDisplay = std::function<void(const std::string& Message)>;
TVXQtExceptionDisplay VXQtSetExceptionDisplay(TVXQtExceptionDisplay Display);

// Shows the message of an exception (a library EVXException or any std::exception) through the
// display in force. The text gets a closing full stop when it has none.
void VXQtShowException(const std::exception& E);
void VXQtShowExceptionMessage(std::string Message);

// Runs f, showing any exception it raises; true when it returned normally.
template <class F>
bool VXQtGuard(F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    VXQtShowException(e);
  } catch (...) {
    VXQtShowExceptionMessage("Unknown exception");
  }
  return false;
}

// The application object of a program on this platform: QApplication whose event delivery shows
// exceptions instead of ending the program.
class TVXQtApplication : public QApplication {
public:
  TVXQtApplication(int& argc, char** argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

// Tells the library about the desktop: screen resolution, depth, size and metrics, the system
// colours of the current palette, and the Qt open dialog. Call once after the application object
// exists.
void VXQtInstallPlatform();

}  // namespace vx
