#include "platform/x11/X11SelectionReader.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// How long one wait for the server sleeps before it looks at the cancel flag again.
constexpr int pollSliceMs = 20;
// A property is read in slices of this many 32-bit units. The server writes a reply whole
// before it turns to another client, and a large image sent in one reply would keep this
// program's own window requests (and everyone else's) waiting that long.
constexpr uint32_t propertySliceUnits = 64 * 1024;
// Each format goes through a property of its own, so that a format given up half way
// (over the size limit) cannot mix with the next one; names are reused between readings.
constexpr int maximumFormats = 64;
// No owner offers more than a few dozen formats: a longer TARGETS list is cut, and of what
// is left only so many distinct targets are looked at (each costs a request for its name).
constexpr std::int64_t maximumTargetListBytes = 4096 * sizeof(xcb_atom_t);
constexpr std::size_t maximumDistinctTargets = 256;

// What a value over its byte budget becomes: nothing, or its first bytes within the budget.
enum class OverBudget { leftOut, cut };

// Targets that describe the selection rather than hold its data, or that name server
// resources (pixmaps) no other program could use once the owner lets go of them.
bool isDataFormat(const QByteArray& name)
{
    return name.contains('/') && name != "application/x-qt-image";
}

// The targets of a TARGETS list, each once, in the owner's order, up to a number.
std::vector<xcb_atom_t> distinctTargets(const QByteArray& list)
{
    std::vector<xcb_atom_t> targets;
    const auto count = std::size_t(list.size()) / sizeof(xcb_atom_t);
    for (std::size_t i = 0; i < count && targets.size() < maximumDistinctTargets; ++i) {
        xcb_atom_t target = XCB_ATOM_NONE;
        std::memcpy(&target, list.constData() + i * sizeof(xcb_atom_t), sizeof target);
        if (target != XCB_ATOM_NONE && std::find(targets.begin(), targets.end(), target) == targets.end()) {
            targets.push_back(target);
        }
    }
    return targets;
}

// A format to ask the owner for, and the name it is kept under.
struct WantedFormat {
    xcb_atom_t target;
    QString name;
};

// The formats to ask for, in order. The owner's text comes once, as "text/plain" in UTF-8
// the way Qt names it, from the best target offered: UTF8_STRING, then a literal
// text/plain, then Latin-1 STRING. It comes first and the other text formats next: when
// this program takes the selection over before every format has arrived, the text is what
// matters most to bring back. The rest follow in the owner's order.
std::vector<WantedFormat> wantedFormats(const std::vector<xcb_atom_t>& targets, const std::vector<QByteArray>& names,
    xcb_atom_t utf8String, xcb_atom_t latin1String)
{
    const auto offers
        = [&](xcb_atom_t atom) { return std::find(targets.begin(), targets.end(), atom) != targets.end(); };
    const auto plainText = std::find(names.begin(), names.end(), QByteArray("text/plain"));
    xcb_atom_t textTarget = XCB_ATOM_NONE;
    if (offers(utf8String)) {
        textTarget = utf8String;
    } else if (plainText != names.end()) {
        textTarget = targets[std::size_t(plainText - names.begin())];
    } else if (offers(latin1String)) {
        textTarget = latin1String;
    }
    std::vector<WantedFormat> wanted;
    if (textTarget != XCB_ATOM_NONE) {
        wanted.push_back({textTarget, QStringLiteral("text/plain")});
    }
    std::vector<WantedFormat> others;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const bool isText = names[i] == "text/plain" || targets[i] == utf8String || targets[i] == latin1String;
        if (isText || !isDataFormat(names[i])) {
            continue;
        }
        (names[i].startsWith("text/") ? wanted : others).push_back({targets[i], QString::fromLatin1(names[i])});
    }
    wanted.insert(wanted.end(), others.begin(), others.end());
    return wanted;
}

class SelectionConnection
{
public:
    SelectionConnection(const QByteArray& displayName, const SelectionReadControl& control, SelectionReadLimits limits)
        : m_control(control)
        , m_limits(limits)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        m_window = xcb_generate_id(m_connection);
        const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
        m_open = true;
    }
    ~SelectionConnection()
    {
        if (m_open) {
            xcb_destroy_window(m_connection, m_window);
            xcb_flush(m_connection);
        }
        xcb_disconnect(m_connection);
    }
    SelectionConnection(const SelectionConnection&) = delete;
    SelectionConnection& operator=(const SelectionConnection&) = delete;

    bool isOpen() const { return m_open; }

    std::vector<xcb_atom_t> atoms(const std::vector<QByteArray>& names)
    {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const QByteArray& name : names) {
            cookies.push_back(xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()));
        }
        std::vector<xcb_atom_t> result;
        for (const auto& cookie : cookies) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
            result.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        }
        return result;
    }

    // The names of `atoms`; nothing when the reading is cancelled meanwhile.
    std::optional<std::vector<QByteArray>> atomNames(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (const xcb_atom_t atom : atoms) {
            cookies.push_back(xcb_get_atom_name(m_connection, atom));
        }
        std::vector<QByteArray> names;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (m_control.cancelled) {
                for (; i < cookies.size(); ++i) {
                    xcb_discard_reply(m_connection, cookies[i].sequence);
                }
                return std::nullopt;
            }
            Reply<xcb_get_atom_name_reply_t> reply(
                xcb_get_atom_name_reply(m_connection, cookies[i], nullptr), &std::free);
            names.push_back(reply
                    ? QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                    : QByteArray());
        }
        return names;
    }

    // Learns the server's time, for questions the next owner can tell apart from its own:
    // an owner turns down a question older than its ownership.
    bool learnServerTime(xcb_atom_t property)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, property, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        Reply<xcb_generic_event_t> change(waitFor([&](xcb_generic_event_t* event) {
            return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->window == m_window;
        }),
            &std::free);
        if (!change) {
            return false;
        }
        m_time = reinterpret_cast<xcb_property_notify_event_t*>(change.get())->time;
        xcb_delete_property(m_connection, m_window, property);
        return true;
    }

    // Asks the owner for one target through `property`; once this returns, the server has
    // passed the question on to the owner.
    void ask(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property)
    {
        xcb_convert_selection(m_connection, m_window, selection, target, property, m_time);
        Reply<xcb_get_input_focus_reply_t> roundTrip(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
    }

    // The owner's answer to ask(), or nothing when it refuses or does not answer in time.
    // An answer that passes `byteBudget` (every byte of it counts, however it comes) is
    // nothing, or cut to its first bytes within it.
    std::optional<QByteArray> receive(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property, xcb_atom_t incr,
        std::int64_t byteBudget, OverBudget overBudget = OverBudget::leftOut)
    {
        Reply<xcb_generic_event_t> notify(waitFor([&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                return false;
            }
            const auto* answer = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            // A late answer to a format given up on names another target or property.
            return answer->requestor == m_window && answer->selection == selection && answer->target == target
                && (answer->property == property || answer->property == XCB_NONE);
        }),
            &std::free);
        if (!notify || reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE) {
            return std::nullopt;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<QByteArray> whole = takeProperty(property, incr, type, byteBudget, overBudget);
        if (!whole || type != incr) {
            return whole;
        }
        // Sent in pieces: each piece is a new value of the property, which we take (and so
        // delete) to ask for the next; an empty piece ends it.
        QByteArray data;
        for (;;) {
            Reply<xcb_generic_event_t> newValue(waitFor([&](xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                    return false;
                }
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                return change->window == m_window && change->atom == property
                    && change->state == XCB_PROPERTY_NEW_VALUE;
            }),
                &std::free);
            if (!newValue) {
                return std::nullopt;
            }
            // Taking the piece asks for the next one.
            m_control.waitWhileHeldBack(m_limits.longestHold);
            // Over the budget it is left half way: the owner gives up on its own after a while.
            const std::optional<QByteArray> piece
                = takeProperty(property, incr, type, byteBudget - data.size(), overBudget);
            if (!piece) {
                return std::nullopt;
            }
            if (piece->isEmpty()) {
                return data;
            }
            data.append(*piece);
            if (overBudget == OverBudget::cut && data.size() >= byteBudget) {
                return data;
            }
        }
    }

private:
    // Reads a property of our window whole, slice by slice, and deletes it. Every slice
    // counts against `byteBudget`, for an owner may append to the property while it is
    // read. A value over it (or an announcement of pieces that add up to more) is nothing,
    // or cut to its first bytes; the rest is left there unread: the owner waits for its
    // deletion before it sends anything more, and each format has a property of its own.
    std::optional<QByteArray> takeProperty(
        xcb_atom_t property, xcb_atom_t incr, xcb_atom_t& type, std::int64_t byteBudget, OverBudget overBudget)
    {
        QByteArray value;
        for (uint32_t offset = 0;; offset += propertySliceUnits) {
            // The server deletes the property with the slice that reaches its end, except
            // the first: it is looked at before anything more is asked for.
            const bool first = offset == 0;
            const auto cookie = xcb_get_property(
                m_connection, first ? 0 : 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, propertySliceUnits);
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
            if (!reply || m_control.cancelled) {
                return std::nullopt;
            }
            const int length = xcb_get_property_value_length(reply.get());
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
            if (first) {
                type = reply->type;
                std::int64_t total = std::int64_t(length) + reply->bytes_after;
                if (type == incr && length >= int(sizeof(quint32))) {
                    quint32 announced = 0;
                    std::memcpy(&announced, bytes, sizeof announced);
                    total = announced;
                }
                if (total > byteBudget && overBudget == OverBudget::leftOut) {
                    return std::nullopt;
                }
                if (type != incr) {
                    value.reserve(qsizetype(std::min(total, byteBudget)));
                }
            }
            if (value.size() + length > byteBudget) {
                if (overBudget == OverBudget::leftOut) {
                    return std::nullopt;
                }
                value.append(bytes, qsizetype(byteBudget - value.size()));
                return value;
            }
            value.append(bytes, length);
            if (reply->bytes_after == 0) {
                if (first) {
                    // Deleting the announcement of pieces asks for the first one.
                    if (type == incr) {
                        m_control.waitWhileHeldBack(m_limits.longestHold);
                    }
                    xcb_delete_property(m_connection, m_window, property);
                    xcb_flush(m_connection);
                }
                return value;
            }
        }
    }

    // The first event `matches` accepts within one answer's timeout; others are dropped.
    template <typename Matches> xcb_generic_event_t* waitFor(Matches matches)
    {
        const auto deadline = Clock::now() + m_limits.answerTimeout;
        const int descriptor = xcb_get_file_descriptor(m_connection);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if (matches(event)) {
                    return event;
                }
                std::free(event);
            }
            if (m_control.cancelled || xcb_connection_has_error(m_connection) || Clock::now() >= deadline) {
                return nullptr;
            }
            pollfd readable {descriptor, POLLIN, 0};
            poll(&readable, 1, pollSliceMs);
        }
    }

    const SelectionReadControl& m_control;
    SelectionReadLimits m_limits;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    bool m_open = false;
};

// A reading on a thread of its own; the thread keeps what it shares with the handle alive
// until it ends, and the handle going away cancels it.
class ThreadedSelectionReading : public ClipboardReading
{
public:
    ThreadedSelectionReading(const QByteArray& displayName, SelectionKind selection, const SelectionReadLimits& limits)
        : m_shared(std::make_shared<Shared>())
    {
        std::thread([shared = m_shared, displayName, selection, limits] {
            ClipboardContents contents = readSelection(
                displayName, selection, shared->control, limits,
                [shared] {
                    const std::lock_guard lock(shared->mutex);
                    shared->asked = true;
                    shared->changed.notify_all();
                },
                [shared](const QString& format, const QByteArray& data) {
                    const std::lock_guard lock(shared->mutex);
                    shared->arrived.formats.append({format, data});
                });
            const std::lock_guard lock(shared->mutex);
            shared->contents = std::move(contents);
            shared->done = true;
            shared->changed.notify_all();
        }).detach();
    }
    ~ThreadedSelectionReading() override { cancel(); }

    std::optional<ClipboardContents> waitForContents(std::chrono::milliseconds limit) override
    {
        std::unique_lock lock(m_shared->mutex);
        if (!m_shared->changed.wait_for(lock, limit, [this] { return m_shared->done; })) {
            return std::nullopt;
        }
        return m_shared->contents;
    }
    ClipboardContents arrivedSoFar() const override
    {
        const std::lock_guard lock(m_shared->mutex);
        return m_shared->arrived;
    }
    bool stopAsking(std::chrono::milliseconds limit) override
    {
        m_shared->control.stopAsking = true;
        std::unique_lock lock(m_shared->mutex);
        return m_shared->changed.wait_for(lock, limit, [this] { return m_shared->asked || m_shared->done; });
    }
    void holdBack() override { m_shared->control.holdBack(); }
    void resume() override { m_shared->control.resume(); }
    void cancel() override
    {
        m_shared->control.cancelled = true;
        m_shared->control.resume();
    }

private:
    struct Shared {
        SelectionReadControl control;
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool done = false;
        ClipboardContents contents;
        // The formats kept so far, while the reading goes on.
        ClipboardContents arrived;
    };
    std::shared_ptr<Shared> m_shared;
};

}  // namespace

void SelectionReadControl::holdBack()
{
    const std::lock_guard lock(m_mutex);
    m_heldBack = true;
}

void SelectionReadControl::resume()
{
    {
        const std::lock_guard lock(m_mutex);
        m_heldBack = false;
    }
    m_resumed.notify_all();
}

void SelectionReadControl::waitWhileHeldBack(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    m_resumed.wait_for(lock, limit, [this] { return !m_heldBack || cancelled; });
}

std::shared_ptr<ClipboardReading> startSelectionReading(
    const QByteArray& displayName, SelectionKind selection, const SelectionReadLimits& limits)
{
    return std::make_shared<ThreadedSelectionReading>(displayName, selection, limits);
}

ClipboardContents readSelection(const QByteArray& displayName, SelectionKind selection,
    const SelectionReadControl& control, const SelectionReadLimits& limits,
    const std::function<void()>& firstFormatAsked, const SelectionFormatArrived& formatArrived)
{
    // Told once, however the reading goes.
    bool told = false;
    const auto tell = [&] {
        if (!told) {
            told = true;
            if (firstFormatAsked) {
                firstFormatAsked();
            }
        }
    };
    ClipboardContents contents = [&]() -> ClipboardContents {
        SelectionConnection connection(displayName, control, limits);
        if (!connection.isOpen()) {
            return {};
        }
        std::vector<QByteArray> names {selection == SelectionKind::clipboard ? "CLIPBOARD" : "PRIMARY", "TARGETS",
            "INCR", "UTF8_STRING", "STRING"};
        for (int i = 0; i < maximumFormats + 1; ++i) {
            names.push_back("_QUILLORNA_CLIPBOARD_READ_" + QByteArray::number(i));
        }
        const std::vector<xcb_atom_t> atoms = connection.atoms(names);
        const xcb_atom_t selectionAtom = atoms[0];
        const xcb_atom_t targetsAtom = atoms[1];
        const xcb_atom_t incr = atoms[2];
        const xcb_atom_t utf8String = atoms[3];
        const xcb_atom_t latin1String = atoms[4];
        const auto propertyFor = [&](int index) { return atoms[5 + index]; };

        if (!connection.learnServerTime(propertyFor(0))) {
            return {};
        }
        connection.ask(selectionAtom, targetsAtom, propertyFor(0));
        const std::optional<QByteArray> targetList = connection.receive(
            selectionAtom, targetsAtom, propertyFor(0), incr, maximumTargetListBytes, OverBudget::cut);
        if (!targetList || control.cancelled) {
            return {};
        }
        const std::vector<xcb_atom_t> targets = distinctTargets(*targetList);
        const std::optional<std::vector<QByteArray>> targetNames = connection.atomNames(targets);
        if (!targetNames) {
            return {};
        }
        const std::vector<WantedFormat> wanted = wantedFormats(targets, *targetNames, utf8String, latin1String);

        ClipboardContents read;
        std::int64_t budget = limits.maximumBytes;
        int index = 0;
        for (const WantedFormat& format : wanted) {
            if (index == maximumFormats || control.cancelled) {
                break;
            }
            // Once told to stop asking, only the first format is still asked for.
            if (control.stopAsking && told) {
                break;
            }
            if (told) {
                control.waitWhileHeldBack(limits.longestHold);
                if (control.stopAsking || control.cancelled) {
                    break;
                }
            }
            const xcb_atom_t property = propertyFor(++index);
            connection.ask(selectionAtom, format.target, property);
            tell();
            std::optional<QByteArray> data = connection.receive(selectionAtom, format.target, property, incr, budget);
            if (!data) {
                continue;
            }
            if (format.target == latin1String) {
                data = QString::fromLatin1(*data).toUtf8();
            }
            // Latin-1 text grows in UTF-8.
            if (data->size() > budget) {
                continue;
            }
            read.formats.append({format.name, *data});
            budget -= data->size();
            if (formatArrived) {
                formatArrived(format.name, *data);
            }
        }
        return read;
    }();
    tell();
    if (control.cancelled) {
        return {};
    }
    return contents;
}

}  // namespace platform::x11
