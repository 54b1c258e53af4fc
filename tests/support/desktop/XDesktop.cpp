#include "tests/support/desktop/XDesktop.h"

#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// Only what the tests use: moving by the title bar, resizing with Alt + right drag. No autostart,
// no keyboard bindings, one desktop.
constexpr const char* kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Frame">
      <mousebind button="A-Right" action="Drag"><action name="Resize"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string rest = path;
    std::size_t start = 0;
    while (start <= rest.size()) {
        // With PATH "/usr/bin:/bin" the first round takes characters 0 to 7 and sets start to 9;
        // the second finds no colon, takes the rest and ends. Empty entries are skipped.
        const std::size_t end = rest.find(':', start);
        const std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> Utf8(const QStringList& command) {
    std::vector<std::string> args;
    for (const QString& a : command) args.push_back(a.toStdString());
    return args;
}

// Starts `args` with its standard input from /dev/null and its output to `outFd` (or /dev/null);
// `keepFd` stays open in the child.
pid_t Spawn(const std::vector<std::string>& args, int outFd = -1, int keepFd = -1) {
    // These pointers refer to the strings in args and are gathered before the fork, so the child
    // has nothing left to allocate before execvp.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(outFd >= 0 ? outFd : devNull, 1);
        ::dup2(outFd >= 0 ? outFd : devNull, 2);
        // Closes the inherited descriptors, among them the original of outFd and the pipe's read
        // end; otherwise stray copies could keep a pipe from reaching its end. Xvfb needs keepFd
        // because its command line names that descriptor by number. If execvp fails, the child
        // leaves with 127, which Run reports as a failure.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) ::close(fd);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void Stop(pid_t& pid) {
    // Also makes a second call harmless, since pid is set to -1 once the child is reaped. Passing
    // -1 to kill would signal every process this user may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Allows about one second, 50 times 20 ms, for an orderly end before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The first line a started program writes to `fd`, the read end of its pipe, without the line
// end; what came before the end of the pipe or 15 s, if no line end came. Closes `fd`.
std::string FirstLineOf(int fd) {
    std::string line;
    pollfd readable{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::poll(&readable, 1, 100) > 0) {
            char c = 0;
            if (::read(fd, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
    }
    ::close(fd);
    return line;
}

// Reads the number after a label: "Width: 640" gives 640. A minus sign is accepted, since a window
// may begin left of or above the screen. The label goes into the pattern unescaped, so it must
// hold no special characters.
int Field(const std::string& text, const char* label) {
    const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
    const auto match = re.match(QString::fromStdString(text));
    if (!match.hasMatch()) throw std::runtime_error(std::string("xwininfo gave no ") + label + ":\n" + text);
    return match.captured(1).toInt();
}
}  // namespace

bool TXDesktop::Available() { return OnPath("Xvfb"); }

TSessionBus::TSessionBus() {
    if (!OnPath("dbus-daemon")) throw std::runtime_error("dbus-daemon is not installed (scripts/setup.sh installs it)");
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    daemon_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=" + std::to_string(pipeFds[1])},
                    -1, pipeFds[1]);
    ::close(pipeFds[1]);
    const std::string address = FirstLineOf(pipeFds[0]);
    if (address.empty()) {
        Stop(daemon_);
        throw std::runtime_error("dbus-daemon did not start");
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

TSessionBus::~TSessionBus() {
    // What the bus started (the accessibility bus and its registry) ends with it.
    Stop(daemon_);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TXDesktop::TXDesktop() {
    char pattern[] = "/tmp/ormel-xdesktop-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder for the desktop");
    dir_ = pattern;
    for (const char* tool : {"openbox", "xwininfo", "xprop", "xdotool"})
        if (!OnPath(tool))
            throw std::runtime_error(std::string(tool) + " is not installed (scripts/setup.sh installs it)");

    // Xvfb picks a free display number itself and writes it to the pipe.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp",
                   "-noreset"},
                  -1, pipeFds[1]);
    ::close(pipeFds[1]);
    const std::string number = FirstLineOf(pipeFds[0]);
    if (number.empty()) {
        Stop(xvfb_);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = QStringLiteral(":") + QString::fromStdString(number);
    ::setenv("DISPLAY", display_.toLocal8Bit().constData(), 1);

    const std::string config = dir_ + "/rc.xml";
    std::ofstream(config) << kOpenboxConfig;
    wm_ = Spawn({"openbox", "--config-file", config});
    // Managing: openbox names itself on the root window once it has taken the screen.
    for (int i = 0; i < 150; ++i) {
        std::string reply;
        try {
            reply = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        } catch (const std::exception&) {
        }
        if (reply.find("window id") != std::string::npos) return;
        if (::waitpid(wm_, nullptr, WNOHANG) == wm_) {
            wm_ = -1;
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    Stop(wm_);
    Stop(xvfb_);
    throw std::runtime_error("openbox did not take the screen " + display_.toStdString());
}

TXDesktop::~TXDesktop() {
    Stop(wm_);
    Stop(xvfb_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TXDesktop::Run(const QStringList& command) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(Utf8(command), pipeFds[1]);
    ::close(pipeFds[1]);
    // The output is read to its end before waitpid: a tool that fills the pipe would otherwise
    // block while this process waits for it. Spawn sends standard error into the same pipe, so the
    // exception text holds the tool's own complaint.
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command.join(' ').toStdString() + " failed:\n" + out);
    return out;
}

QRect TXDesktop::FrameOf(unsigned long client) {
    // Up the tree to the child of the root: the window manager's frame.
    QString window = QString::number(client);
    for (int depth = 0; depth < 10; ++depth) {
        const std::string tree = Run({"xwininfo", "-tree", "-id", window});
        const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-fA-F]+)( \\(the root window\\))?"));
        const auto match = parent.match(QString::fromStdString(tree));
        if (!match.hasMatch()) throw std::runtime_error("xwininfo gave no parent:\n" + tree);
        // The parent is the root, so window is already the outermost one. A client without a frame
        // stops here in the first round and is measured itself.
        if (!match.captured(2).isEmpty()) break;
        window = match.captured(1);
    }
    const std::string info = Run({"xwininfo", "-id", window});
    return {Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"), Field(info, "Width"),
            Field(info, "Height")};
}

QList<int> TXDesktop::FrameExtents(unsigned long client) {
    const std::string reply = Run({"xprop", "-id", QString::number(client), "_NET_FRAME_EXTENTS"});
    QList<int> extents;
    // A reply ending in "= 1, 1, 24, 5" gives those four numbers. Without an equals sign there is
    // no value to split.
    const auto equals = reply.find('=');
    if (equals == std::string::npos) return extents;
    for (const QString& part : QString::fromStdString(reply.substr(equals + 1)).split(',')) extents << part.trimmed().toInt();
    return extents;
}

void TXDesktop::Drag(QPoint from, QPoint to, int button, bool alt) {
    const QString b = QString::number(button);
    // The whole drag becomes one xdotool command, which carries out its parts in order. Alt goes
    // down before the button and up after it, as the A-Right binding needs.
    QStringList command = {"xdotool", "mousemove", QString::number(from.x()), QString::number(from.y())};
    if (alt) command << "keydown" << "alt";
    // Small steps with pauses: the window manager starts a drag on motion after the press.
    command << "mousedown" << b << "sleep" << "0.1";
    for (int step = 1; step <= 4; ++step) {
        // From x 100 to x 180 the stops are 120, 140, 160 and 180, so the last one lands exactly
        // on the target before the button is released.
        const QPoint p = from + (to - from) * step / 4;
        command << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep" << "0.05";
    }
    command << "mouseup" << b;
    if (alt) command << "keyup" << "alt";
    command << "sleep" << "0.1";
    Run(command);
}
