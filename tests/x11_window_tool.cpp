// Drives a program's window from outside, as a user at an X display would, for the smoke test:
//   x11_window_tool wait  <title> <timeout-ms>   waits until a window with that title is mapped
//   x11_window_tool grab  <file.png>             saves a screenshot of the whole screen
//   x11_window_tool close <title>                asks the window to close, as its close box does
// Exit status 0 on success, 1 with a message otherwise.
#include <QImage>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string Title(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    for (const xcb_atom_t property : {Atom(connection, "_NET_WM_NAME"), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, property,
                                                    property == xcb_atom_t(XCB_ATOM_WM_NAME) ? xcb_atom_t(XCB_ATOM_STRING)
                                                                                             : utf8,
                                                    0, 1024),
                                   nullptr),
            &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

// The first mapped window, anywhere under the root, whose title is `title`.
xcb_window_t FindWindow(xcb_connection_t* connection, xcb_window_t parent, const std::string& title)
{
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr),
                                          &std::free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && Title(connection, children[i]) == title)
            return children[i];
        if (const xcb_window_t found = FindWindow(connection, children[i], title); found != XCB_WINDOW_NONE)
            return found;
    }
    return XCB_WINDOW_NONE;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "x11_window_tool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return Fail("usage: wait <title> <timeout-ms> | grab <file.png> | close <title>");
    const std::string command = argv[1];
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connectionOwner(xcb_connect(nullptr, nullptr),
                                                                                      &xcb_disconnect);
    xcb_connection_t* connection = connectionOwner.get();
    if (xcb_connection_has_error(connection))
        return Fail("cannot connect to the X display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    if (command == "wait" && argc == 4) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
        while (FindWindow(connection, screen->root, argv[2]) == XCB_WINDOW_NONE) {
            if (std::chrono::steady_clock::now() > deadline)
                return Fail(std::string("no window titled ") + argv[2]);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    if (command == "grab") {
        ReplyPtr<xcb_get_image_reply_t> image(
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                              screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                nullptr),
            &std::free);
        if (!image || image->depth != 24)
            return Fail("cannot read the screen (a 24-bit screen is needed)");
        const QImage picture(xcb_get_image_data(image.get()), screen->width_in_pixels, screen->height_in_pixels,
                             QImage::Format_RGB32);
        return picture.save(QString::fromLocal8Bit(argv[2])) ? 0 : Fail(std::string("cannot write ") + argv[2]);
    }
    if (command == "close") {
        const xcb_window_t window = FindWindow(connection, screen->root, argv[2]);
        if (window == XCB_WINDOW_NONE)
            return Fail(std::string("no window titled ") + argv[2]);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom(connection, "WM_PROTOCOLS");
        message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        // A round trip, so that the server has delivered the message before this connection goes.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return 0;
    }
    return Fail("unknown command " + command);
}
