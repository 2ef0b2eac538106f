// Starts the real program in a virtual X display on a folder with a master, its
// dialogue stem and a master without one, analyses it with the window's button
// and hovers the I cell of each master. The tooltip is read as a screen reader
// reads it, over the accessibility bus: nothing else shows its text.
#include "joblist/jobtable.h"
#include "realprogram.h"
#include "settings/prefs.h"
#include "support/dialoguematerial.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace realprogram;

namespace {

// An object on the accessibility bus.
struct Ref {
    // A unique connection name such as ":1.5". The path means something only together with it, as
    // each client numbers its own objects.
    QString service;
    QString path;
};

// A client of the accessibility bus (AT-SPI) at its address.
class A11yBus {
public:
    // Qt keeps connections by name: opening a second one under this name returns the first and
    // ignores the new address. So there can be one A11yBus at a time.
    explicit A11yBus(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("tonvale-test-a11y")))
    {
    }
    // A named connection stays registered with Qt until it is released by its name; letting go of
    // m_bus alone would not close it.
    ~A11yBus() { QDBusConnection::disconnectFromBus(QStringLiteral("tonvale-test-a11y")); }

    bool connected() const { return m_bus.isConnected(); }

    // The root of every client of the bus (the registry has no job table).
    std::vector<Ref> applications()
    {
        std::vector<Ref> found;
        const QDBusMessage names = m_bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
        // ListNames gives both unique names, which start with a colon, and well-known ones. A
        // client has one unique name, so keeping these lists it once, however many other names it
        // owns.
        for (const QString& name : names.arguments().value(0).toStringList()) {
            if (name.startsWith(QLatin1Char(':')))
                found.push_back({name, QStringLiteral("/org/a11y/atspi/accessible/root")});
        }
        return found;
    }

    std::vector<Ref> children(const Ref& of)
    {
        std::vector<Ref> refs;
        const QDBusMessage reply = call(of, QStringLiteral("Accessible"), QStringLiteral("GetChildren"));
        // An error reply carries its message text as an argument, so the type is checked before
        // the list is unpacked. A client that does not answer counts as having no children, and a
        // search goes on with the next object.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return refs;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        // Each refOf() takes one structure off the array and moves the read position on, which is
        // what brings atEnd() about.
        while (!list.atEnd())
            refs.push_back(refOf(list));
        list.endArray();
        return refs;
    }

    QString role(const Ref& of)
    {
        return call(of, QStringLiteral("Accessible"), QStringLiteral("GetRoleName"))
            .arguments()
            .value(0)
            .toString();
    }

    // Reads through the standard Properties interface, whose Get wraps the value in a variant,
    // hence the two steps of unpacking. A failed call gives an invalid QVariant, which callers see
    // as an empty string or as 0.
    QVariant property(const Ref& of, const QString& interface, const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            of.service, of.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QString(QStringLiteral("org.a11y.atspi.") + interface), name});
        return m_bus.call(get).arguments().value(0).value<QDBusVariant>().variant();
    }

    QString name(const Ref& of)
    {
        return property(of, QStringLiteral("Accessible"), QStringLiteral("Name")).toString();
    }

    // The middle of the object on the screen.
    QPoint centre(const Ref& of)
    {
        // The 0 asks for screen coordinates, which xdotool's mousemove takes as well. It has to be
        // unsigned, because the method's signature expects that type. A box at x 100 with width 41
        // has its middle at 120.
        const QDBusMessage reply
            = call(of, QStringLiteral("Component"), QStringLiteral("GetExtents"), {QVariant::fromValue(0u)});
        if (reply.arguments().isEmpty())
            return {};
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, w = 0, h = 0;
        box.beginStructure();
        box >> x >> y >> w >> h;
        box.endStructure();
        return {x + w / 2, y + h / 2};
    }

    // Row and column count from 0, as in the table's model. A reply without arguments gives an
    // empty Ref.
    Ref cell(const Ref& table, int row, int column)
    {
        const QDBusMessage reply = call(table, QStringLiteral("Table"), QStringLiteral("GetAccessibleAt"),
            {QVariant::fromValue(row), QVariant::fromValue(column)});
        if (reply.arguments().isEmpty())
            return {};
        return refOf(reply.arguments().first().value<QDBusArgument>());
    }

    // The first object under `from` (breadth first) that `match` takes.
    std::optional<Ref> find(const Ref& from, const std::function<bool(const Ref&)>& match)
    {
        // Taking from the front and appending children at the back gives the breadth-first order,
        // starting with `from` itself. Children are fetched only for objects that did not match,
        // and the limit of 2000 visits ends the search in a very large tree.
        std::deque<Ref> queue {from};
        for (int visited = 0; !queue.empty() && visited < 2000; ++visited) {
            const Ref ref = queue.front();
            queue.pop_front();
            if (match(ref))
                return ref;
            for (const Ref& child : children(ref))
                queue.push_back(child);
        }
        return std::nullopt;
    }

private:
    QDBusMessage call(
        const Ref& of, const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            of.service, of.path, QStringLiteral("org.a11y.atspi.") + interface, method);
        message.setArguments(args);
        // Blocks for at most five seconds. A client that stays silent yields an error message as
        // the reply instead of holding up the test.
        return m_bus.call(message, QDBus::Block, 5000);
    }

    // Reads one (service, object path) pair. The path has a D-Bus type of its own and must be read
    // as QDBusObjectPath, not as a string. Closing the structure leaves the argument at the next
    // element, which children() relies on.
    static Ref refOf(const QDBusArgument& argument)
    {
        Ref ref;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> ref.service >> path;
        argument.endStructure();
        ref.path = path.path();
        return ref;
    }

    QDBusConnection m_bus;
};

// A session bus of our own for the display, so the program finds the
// accessibility bus through it; ended with the test.
struct SessionBus {
    QProcess daemon;
    QString address;

    SessionBus()
    {
        // Without forking, the daemon stays the direct child of this QProcess, so the destructor
        // can end it. It prints its address to standard output, where the constructor reads it.
        daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // If the daemon does not start or prints nothing in time, the address stays empty, and the
        // test checks for that. The line ends with a newline, which has to go before the address
        // is used.
        if (daemon.waitForStarted(10000) && daemon.waitForReadyRead(10000))
            address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        daemon.terminate();
        if (!daemon.waitForFinished(5000))
            daemon.kill();
        // Collects the process after a kill; returns at once if it had already ended on the
        // request.
        daemon.waitForFinished(5000);
    }
};

// The accessibility bus's address, asked of the session bus (which starts it).
QString a11yAddress(const QString& session)
{
    QDBusConnection bus = QDBusConnection::connectToBus(session, QStringLiteral("tonvale-test-session"));
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    // The reply is a message of its own and can still be read once the connection is released.
    QDBusConnection::disconnectFromBus(QStringLiteral("tonvale-test-session"));
    return reply.arguments().value(0).toString();
}

// Runs the probe at once and then about every 100 ms. An empty optional means "not yet"; any value
// ends the wait, even an empty string. The deadline is looked at between probes, so a slow probe
// can overrun it. Callers name T, since it cannot be deduced from a lambda.
template <typename T>
std::optional<T> waitFor(int milliseconds, const std::function<std::optional<T>()>& probe)
{
    const QDeadlineTimer deadline(milliseconds);
    do {
        if (auto found = probe())
            return found;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

bool canReadTooltips()
{
    // The launcher is not a command on the path, so it is looked for in the two folders where
    // distributions install it.
    return canDrive() && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        && (QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher"))
            || QFile::exists(QStringLiteral("/usr/lib/at-spi2-core/at-spi-bus-launcher")));
}

} // namespace

TEST(RealProgram, TheMastersRowShowsItsDialogueLoudnessOrThatItHasNoDialogueStem)
{
    if (!canReadTooltips())
        GTEST_SKIP() << "needs xvfb-run, xdotool, dbus-daemon and the accessibility bus (at-spi2-core)";
    ASSERT_TRUE(QFile::exists(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale")));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inner test takes its folder from HOME, so both tests work in this temporary folder,
    // which is removed when this test returns.
    env.insert(QStringLiteral("HOME"), home.path());
    runInsideDisplay(QStringLiteral("RealProgram.DISABLED_DialogueInsideTheDisplay"),
        {QStringLiteral("220"), QStringLiteral("240")}, env);
}

// Runs only inside the display started above.
TEST(RealProgram, DISABLED_DialogueInsideTheDisplay)
{
    // Stops a run by hand with disabled tests enabled before it writes its files into the user's
    // real home.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kInsideVariable));
    const QDir home(qEnvironmentVariable("HOME"));
    const QString src = home.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    const QString dx = src + QStringLiteral("/Show_DX.wav");
    // The stem comes first because both masters are given its path. Its name shares "Show" with
    // one master alone, so the other is the case without a dialogue stem.
    ASSERT_TRUE(dialoguematerial::makeDialogue(dx, 2));
    ASSERT_TRUE(
        dialoguematerial::makeMaster(src + QStringLiteral("/Show_PM_Nearfield.wav"), dx, -20, -20, 2));
    ASSERT_TRUE(dialoguematerial::makeMaster(src + QStringLiteral("/Other_PM_Nearfield.wav"), dx, 0, 0, 2));

    // Stems grouped under their masters.
    const QString dataHome = home.filePath(QStringLiteral("data"));
    // Written where the program will look, since it gets the same dataHome as XDG_DATA_HOME below.
    // This has to be saved before the program starts.
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), dataHome + QStringLiteral("/Tonvale"));
    prefs.loadprefs();
    prefs.setFlag(QStringLiteral("applytoother"), true);
    ASSERT_TRUE(prefs.savetemplate());

    // Declared before the program's process and its Ender, so it is destroyed after them: the
    // program is ended while its session bus still runs.
    SessionBus session;
    ASSERT_FALSE(session.address.isEmpty()) << "dbus-daemon gave no address";
    // Only the tools it measures with on its path: nothing opens in a desktop program.
    const QString tools = home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(tools));
    for (const QString tool : {"ffmpeg", "ffprobe"})
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(tool), tools + QLatin1Char('/') + tool));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X display this time
    env.insert(QStringLiteral("PATH"), tools);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address);
    // Qt otherwise turns its accessibility support on only when the desktop reports an assistive
    // client, and the table would not appear on the bus.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QProcess tonvale;
    tonvale.setProcessEnvironment(env);
    tonvale.setProcessChannelMode(QProcess::ForwardedChannels);
    tonvale.start(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale"), {src});
    ASSERT_TRUE(tonvale.waitForStarted(10000));
    // A failed ASSERT returns from the test at once; the destructor ends the program on those ways
    // out too.
    struct Ender {
        QProcess& p;
        ~Ender()
        {
            p.kill();
            p.waitForFinished(10000);
        }
    } ender {tonvale};
    // A program that could not reach the display ends: no window will come.
    const auto window = waitFor<QString>(120000, [&]() -> std::optional<QString> {
        const QString found = findWindow(QStringLiteral("Tonvale, template: Default"));
        if (found.isEmpty() && tonvale.state() == QProcess::Running)
            return std::nullopt;
        return found;
    });
    ASSERT_TRUE(window && !window->isEmpty()) << "no window";

    const QString address = a11yAddress(session.address);
    ASSERT_FALSE(address.isEmpty()) << "no accessibility bus";
    A11yBus bus(address);
    ASSERT_TRUE(bus.connected());
    // The job table: the object with the table's twelve columns.
    const auto table = waitFor<Ref>(30000, [&]() -> std::optional<Ref> {
        for (const Ref& app : bus.applications()) {
            if (auto found = bus.find(app, [&](const Ref& r) {
                    // The role is asked first, so only tables get the second call. A table that
                    // does not answer reports 0 columns and is passed over.
                    return bus.role(r) == QStringLiteral("table")
                        && bus.property(r, QStringLiteral("Table"), QStringLiteral("NColumns")).toInt()
                        == ColumnCount;
                }))
                return found;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(table) << "the job table is not on the accessibility bus";
    // Built from the service that owns the table, so the searches for the button and the tooltip
    // stay within the program's own objects.
    const Ref app {table->service, QStringLiteral("/org/a11y/atspi/accessible/root")};

    // Analyze, clicked where the button is.
    const auto analyze = bus.find(app, [&](const Ref& r) {
        return bus.role(r) == QStringLiteral("push button") && bus.name(r) == QStringLiteral("Analyze");
    });
    ASSERT_TRUE(analyze);
    const QPoint button = bus.centre(*analyze);
    // One xdotool command moves and then clicks, in that order, with the real pointer.
    ASSERT_TRUE(tool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
            QStringLiteral("click"), QStringLiteral("1")}));

    // The I cells of the two masters, once both are measured.
    auto loudnessCell = [&](const QString& name) -> std::optional<Ref> {
        const int rows = bus.property(*table, QStringLiteral("Table"), QStringLiteral("NRows")).toInt();
        for (int row = 0; row < rows; ++row) {
            if (!bus.name(bus.cell(*table, row, ColFilename)).startsWith(name))
                continue;
            const Ref cell = bus.cell(*table, row, ColLoudness);
            bool measured = false;
            // The cell's accessible name is its shown text. "-23.4" parses and counts as measured;
            // an empty text does not, and the wait goes on.
            bus.name(cell).toDouble(&measured);
            return measured ? std::optional<Ref>(cell) : std::nullopt;
        }
        return std::nullopt;
    };
    const auto show = waitFor<Ref>(60000, [&] { return loudnessCell(QStringLiteral("Show_PM_Nearfield")); });
    const auto other
        = waitFor<Ref>(60000, [&] { return loudnessCell(QStringLiteral("Other_PM_Nearfield")); });
    ASSERT_TRUE(show && other) << "the masters were not measured";

    // The tooltip over a cell: the tooltip window's text once it shows `expected`.
    auto hover = [&](const Ref& cell, const QRegularExpression& expected) {
        const QPoint at = bus.centre(cell);
        // The result is not checked here: if the pointer did not move, the expected text does not
        // appear and the caller's EXPECT fails.
        tool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QString seen;
        waitFor<bool>(5000, [&]() -> std::optional<bool> {
            // A tooltip is a window of its own and so a direct child of the application; no deep
            // search is needed.
            for (const Ref& top : bus.children(app)) {
                if (bus.role(top) == QStringLiteral("tool tip"))
                    seen = bus.name(top);
            }
            // Waits for the expected text, not just for a tooltip, as the one from the cell
            // hovered before may still be showing.
            return expected.match(seen).hasMatch() ? std::optional<bool>(true) : std::nullopt;
        });
        // Also returned after a timeout, holding the last text read, so that a failure prints what
        // was shown. That is why the caller matches it again.
        return seen;
    };
    // Takes for example "Dialogue: -23.1 LUFS over 45.2 % (Show_DX)": one decimal for the
    // loudness, and the stem named without its extension.
    const QRegularExpression measured(
        QStringLiteral("^Dialogue: -\\d+\\.\\d LUFS over [\\d.]+ % \\(Show_DX\\)$"));
    const QString showTip = hover(*show, measured);
    EXPECT_TRUE(measured.match(showTip).hasMatch()) << showTip.toStdString();
    const QRegularExpression none(QStringLiteral("^Dialogue: no dialogue stem$"));
    const QString otherTip = hover(*other, none);
    EXPECT_TRUE(none.match(otherTip).hasMatch()) << otherTip.toStdString();
    EXPECT_EQ(tonvale.state(), QProcess::Running) << "Tonvale ended by itself";
}
