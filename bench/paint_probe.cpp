// Starts a program on an X server and watches its window from outside through the X damage
// extension: when the window first shows the page (a given colour covers part of it), when it
// last changed, and the memory of the program's whole process tree once it is still.
// Usage: tarion2-paint-probe [--page-colour RRGGBB] [--timeout-ms N] [--quiet-ms N]
//                            [--output FILE] -- program [arguments...]
// Prints one JSON object: times in ms since the program was started, PSS in kB.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    unsigned long page_colour = 0xFFB6C1;
    int timeout_ms = 30000;
    int quiet_ms = 1500;
    std::string output = "/dev/null";
    std::vector<char*> command;
};

Options parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            throw std::runtime_error("missing value for " + name);
        }
        const char* value = argv[++i];
        if (name == "--page-colour") {
            options.page_colour = std::stoul(value, nullptr, 16);
        } else if (name == "--timeout-ms") {
            options.timeout_ms = std::stoi(value);
        } else if (name == "--quiet-ms") {
            options.quiet_ms = std::stoi(value);
        } else if (name == "--output") {
            options.output = value;
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    for (++i; i < argc; ++i) {
        options.command.push_back(argv[i]);
    }
    if (options.command.empty()) {
        throw std::runtime_error("no program given after --");
    }
    options.command.push_back(nullptr);
    return options;
}

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroy {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// What one grab of the window shows: a hash of its pixels and how much is page background.
struct Frame {
    std::uint64_t hash = 0;
    bool shows_page = false;
};

Frame grab(Display* display, Window window, unsigned long page_colour) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return {};
    }
    // The root's pixels over the window, so whatever child windows draw is included.
    int x = 0;
    int y = 0;
    Window child;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    std::unique_ptr<XImage, ImageDestroy> image(
        XGetImage(display, attributes.root, x, y, attributes.width, attributes.height, AllPlanes, ZPixmap));
    if (!image) {
        return {};
    }
    std::uint64_t hash = 1469598103934665603ULL; // FNV-1a
    long page_pixels = 0;
    for (int row = 0; row < image->height; ++row) {
        for (int column = 0; column < image->width; ++column) {
            const unsigned long pixel = XGetPixel(image.get(), column, row) & 0xFFFFFF;
            hash = (hash ^ pixel) * 1099511628211ULL;
            page_pixels += pixel == page_colour;
        }
    }
    // A tenth of the window in the page's background colour: the page itself is painted.
    return {hash, page_pixels * 10 >= static_cast<long>(image->width) * image->height};
}

// Every process below `root` (and root itself), from /proc.
std::set<pid_t> process_tree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::set<pid_t> tree{root};
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            if (tree.insert(it->second).second) {
                pending.push_back(it->second);
            }
        }
    }
    return tree;
}

long pss_kb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
        rollup.ignore(4096, '\n');
    }
    return 0;
}

void end_tree(pid_t child) {
    const auto tree = process_tree(child);
    kill(-child, SIGTERM);
    for (int i = 0; i < 30 && waitpid(child, nullptr, WNOHANG) == 0; ++i) {
        usleep(100 * 1000);
    }
    for (pid_t pid : tree) {
        kill(pid, SIGKILL);
    }
    waitpid(child, nullptr, 0);
}

double ms_since(Clock::time_point start, Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at - start).count();
}

std::string json_ms(const std::optional<double>& value) {
    if (!value) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

int probe(const Options& options) {
    std::unique_ptr<Display, DisplayClose> owned(XOpenDisplay(nullptr));
    if (!owned) {
        throw std::runtime_error("cannot open the X display");
    }
    Display* display = owned.get();
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        throw std::runtime_error("the X server has no damage extension");
    }
    const Window root = DefaultRootWindow(display);
    // The pointer off every window, so no hover effect adds a frame.
    XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, 0) - 1, DisplayHeight(display, 0) - 1);
    XSelectInput(display, root, SubstructureNotifyMask);
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);

    // Neither this file nor the X connection is the program's to keep.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    const int output = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        throw std::runtime_error("cannot open " + options.output);
    }
    const auto wall_start = std::chrono::system_clock::now();
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvp(options.command[0], options.command.data());
        std::perror(options.command[0]);
        _exit(127);
    }
    close(output);
    setpgid(child, child);

    Window window = None;
    std::optional<double> mapped, first_paint, last_change;
    std::uint64_t last_hash = 0;
    int frames = 0;
    bool exited = false;
    const int fd = ConnectionNumber(display);
    for (;;) {
        const double now = ms_since(start, Clock::now());
        if (now >= options.timeout_ms || (first_paint && now - *last_change >= options.quiet_ms)) {
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            exited = true;
            break;
        }
        if (XPending(display) == 0) {
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = ms_since(start, Clock::now());
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            XWindowAttributes attributes;
            // The first real window: dialogs and the window of a splash are smaller.
            if (XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width >= 320 &&
                attributes.height >= 240 && window == None) {
                window = event.xmap.window;
                mapped = at;
            }
        } else if (event.type == damage_event + XDamageNotify) {
            XDamageSubtract(display, damage, None, None);
            if (window == None) {
                continue;
            }
            const Frame frame = grab(display, window, options.page_colour);
            if (frame.hash == last_hash) {
                continue;
            }
            last_hash = frame.hash;
            ++frames;
            if (first_paint) {
                last_change = at;
            } else if (frame.shows_page) {
                first_paint = last_change = at;
            }
        }
    }
    long pss = 0;
    std::size_t processes = 0;
    if (!exited) {
        for (pid_t pid : process_tree(child)) {
            pss += pss_kb(pid);
            ++processes;
        }
        end_tree(child);
    }
    XDamageDestroy(display, damage);
    const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall_start.time_since_epoch()).count();
    std::printf("{\"started_epoch_ms\":%lld,\"mapped_ms\":%s,\"first_paint_ms\":%s,\"complete_ms\":%s,"
                "\"frames\":%d,\"pss_kb\":%ld,\"processes\":%zu,\"exited\":%s}\n",
                static_cast<long long>(wall_ms), json_ms(mapped).c_str(), json_ms(first_paint).c_str(),
                json_ms(last_change).c_str(), frames, pss, processes, exited ? "true" : "false");
    return 0;
}

} // namespace

int main(int argc, char** argv) try {
    return probe(parse(argc, argv));
} catch (const std::exception& error) {
    std::fprintf(stderr, "tarion2-paint-probe: %s\n", error.what());
    return 2;
}
