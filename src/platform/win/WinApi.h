#pragma once

#include "platform/win/WinTypes.h"
#include "platform/win/WindowObject.h"

// The windows stand-in over SDL2: window classes, windows, the message queue, key state,
// cursor, message box and the millisecond timer, with the names and behaviour the show's
// code expects. One thread uses all of it.
// Left out: child windows, painting (WM_PAINT, device contexts), menus, dialogs, timers that
// post messages, keyboard layouts and WM_CHAR (TranslateMessage makes no characters), mouse
// messages, the clipboard, and GetMessageA (the show only peeks).

// Module and resources.
HMODULE GetModuleHandleA(LPCSTR moduleName);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
// Shows (TRUE) or hides (FALSE) the mouse cursor through a display count: the cursor shows
// while the count is not negative. Returns the new count.
int ShowCursor(BOOL show);

// Window classes: a name, a style and a window procedure. Registration fails (returns 0)
// for a missing procedure or name, or a name already registered.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Fails while windows of the class exist.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Makes an SDL window (always OpenGL-capable): WS_POPUP gives a borderless window,
// WS_THICKFRAME a resizable one, WS_VISIBLE a shown one; CW_USEDEFAULT as x or y centres it.
// Returns null when the class is unknown or SDL fails.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
// Not of the original interface (where the device is reset for it): puts a window of this
// process into full screen at the desktop's size, or back to its own size.
BOOL SetWindowFullScreen(HWND window, BOOL fullScreen);
// Sends WM_DESTROY to the window's procedure, then closes the SDL window.
BOOL DestroyWindow(HWND window);

// Windows by class and title (a null argument matches any); windows of this process first,
// then those of other processes through the cross-process hooks.
HWND FindWindowA(LPCSTR className, LPCSTR title);
// Calls the window's procedure and returns its result; to a window of another process the
// message goes through the cross-process hooks. Returns 0 for an unknown window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageA with a bound on the wait for a window of another process: at most timeoutMs.
// A window that let an earlier message time out is not waited on again until it has answered
// that one (whatever the flags). Returns non-zero when the window handled the message (its
// result in *result when given), 0 when it could not be reached or did not answer in time.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
// Lets other processes send `message` to this window (MSGFLT_ALLOW) or not (MSGFLT_DISALLOW);
// MSGFLT_RESET forgets every message allowed. A window takes no message from other processes
// until it allows it; messages it does not take are answered 0 without reaching it.
BOOL ChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, void* changeInfo);
// Queues a message for a window of this process.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message queue. PeekMessageA first lets the cross-process layer serve requests of other
// processes, then turns pending SDL events into messages (key presses into WM_KEYDOWN or,
// with Alt held, WM_SYSKEYDOWN; a close request into WM_SYSCOMMAND with SC_CLOSE), then takes
// the first message within the window and range filter (0, 0: every message). WM_QUIT comes
// once the queue holds nothing else.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Key messages are already complete here; returns TRUE for them, FALSE otherwise.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; messages without a window go nowhere.
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// The default processing: WM_SYSCOMMAND with SC_CLOSE sends WM_CLOSE, Alt+F4 sends
// WM_SYSCOMMAND with SC_CLOSE, WM_CLOSE destroys the window; everything else returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The key's state as seen by the message queue: bit 15 set while the key is down, bit 0 set
// when it went down since the previous query of that key.
SHORT GetAsyncKeyState(int virtualKey);

// Shows the text in a message box (caption "Error" when none is given) and waits for it to be
// closed. The text is always written to standard error too; where no box can be shown (no
// display, an off-screen video driver) that is all that happens, so a headless run never
// blocks.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Milliseconds of a monotonic clock; wraps around after 2^32.
DWORD timeGetTime();
