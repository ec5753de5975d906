/*
 * Claims an X selection on its own connection and answers requests for it from a worker thread.
 * The constructor starts that thread only when the server confirms the ownership. From then on
 * serve() reads events and passes selection requests to answer(), which may stay silent, refuse,
 * put the data on the requestor's property, let that property grow, or hand over to trickle() for
 * piecewise sending. The offer stays unchanged while the thread runs, the list of targets asked
 * for is guarded by a mutex, and the stop flag and byte count are atomic.
 */
#include "SelectionOwner.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes of one request that changes a property: below what the server takes in one.
constexpr qint64 largestPiece = 1024 * 1024;

}  // namespace

SelectionOwner::SelectionOwner(const QByteArray& displayName, Offer offer)
    : m_offer(std::move(offer))
{
    m_connection = xcb_connect(displayName.constData(), nullptr);
    // On a failed connection no thread starts and owns() stays false.
    if (xcb_connection_has_error(m_connection)) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom(m_offer.selection);
    xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
    // Claiming a selection brings no reply, so only asking the server for the owner shows whether
    // the claim took effect.
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
        &std::free);
    m_owns = owner && owner->owner == m_window;
    if (m_owns) {
        // Started last, because the thread uses the connection, the window and the offer set up
        // above.
        m_thread = std::thread([this] { serve(); });
    }
}

SelectionOwner::~SelectionOwner()
{
    // The flag ends the thread's loops, and the join must come before the window and connection it
    // uses are released.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (!xcb_connection_has_error(m_connection)) {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    // xcb_connect returns an object even when connecting failed, and that one has to be released
    // too.
    xcb_disconnect(m_connection);
}

QList<QByteArray> SelectionOwner::asked() const
{
    const std::lock_guard lock(m_mutex);
    return m_asked;
}

// Creates the atom if the server does not know the name yet. Waits for the server's reply, and
// gives XCB_ATOM_NONE when none comes.
xcb_atom_t SelectionOwner::atom(const QByteArray& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray SelectionOwner::atomName(xcb_atom_t atom)
{
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr), &std::free);
    return reply ? QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                 : QByteArray();
}

void SelectionOwner::serve()
{
    const auto deadline = Clock::now() + m_offer.deadline;
    const int descriptor = xcb_get_file_descriptor(m_connection);
    while (!m_stop && Clock::now() < deadline && !xcb_connection_has_error(m_connection)) {
        // Empties xcb's queue before polling: events xcb has already read no longer make the
        // descriptor readable.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            }
            std::free(event);
        }
        // Waits at most 20 ms, so that a stop or the deadline is noticed even when no event
        // arrives.
        pollfd readable {descriptor, POLLIN, 0};
        poll(&readable, 1, 20);
    }
}

// Writes bytes to the property as units of unitSize bytes. The first piece replaces the old value
// unless append is set, and later ones append. The request limit comes in 4-byte units: 65535 of
// them give 65535 * 4 - 64 = 262076 bytes a piece, which leaves room for the request header and is
// still divisible by 4, so no atom is split.
void SelectionOwner::putProperty(
    xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int unitSize, const QByteArray& bytes, bool append)
{
    // Large values go in several requests, as one request has a limit.
    const qint64 piece = std::min<qint64>(largestPiece, qint64(xcb_get_maximum_request_length(m_connection)) * 4 - 64);
    qint64 offset = 0;
    // Runs at least once, so an empty value still creates the property, with length zero.
    do {
        const qint64 length = std::min<qint64>(piece, bytes.size() - offset);
        xcb_change_property(m_connection, append || offset > 0 ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE, window,
            property, type, uint8_t(unitSize * 8), uint32_t(length / unitSize), bytes.constData() + offset);
        offset += length;
    } while (offset < bytes.size());
}

void SelectionOwner::answer(const xcb_selection_request_event_t& request)
{
    // Recorded before any return below, so asked() also lists requests that are refused or left
    // unanswered.
    const QByteArray target = atomName(request.target);
    {
        const std::lock_guard lock(m_mutex);
        m_asked.append(target);
    }
    if (m_offer.silent) {
        return;
    }
    // Older clients may name no property; by convention the target then serves as the property.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    if (target == m_offer.tricklingFormat) {
        const auto offered = std::find_if(m_offer.data.begin(), m_offer.data.end(),
            [&](const std::pair<QByteArray, QByteArray>& format) { return format.first == target; });
        // A trickling format without data falls through to the ordinary answer.
        if (offered != m_offer.data.end()) {
            trickle(request, property, offered->second);
            return;
        }
    }
    bool answered = true;
    bool grows = false;
    if (target == "TARGETS") {
        std::vector<xcb_atom_t> list;
        for (const QByteArray& name : m_offer.targets) {
            list.push_back(atom(name));
        }
        QByteArray bytes;
        // Three targets repeated twice make 3 * 4 * 2 = 24 bytes, which putProperty() sends as six
        // atoms.
        bytes.reserve(qsizetype(list.size() * sizeof(xcb_atom_t)) * m_offer.targetListRepeats);
        for (int i = 0; i < m_offer.targetListRepeats; ++i) {
            bytes.append(reinterpret_cast<const char*>(list.data()), qsizetype(list.size() * sizeof(xcb_atom_t)));
        }
        putProperty(request.requestor, property, XCB_ATOM_ATOM, 4, bytes, false);
    } else {
        const auto offered = std::find_if(m_offer.data.begin(), m_offer.data.end(),
            [&](const std::pair<QByteArray, QByteArray>& format) { return format.first == target; });
        answered = offered != m_offer.data.end();
        if (answered) {
            putProperty(request.requestor, property, request.target, 1, offered->second, false);
            grows = target == m_offer.growingFormat;
            // The announced data counts towards growingUpTo.
            m_grown = offered->second.size();
        }
    }
    // Sent after the property is written, since the requestor reads it on this event. XCB_NONE
    // tells it the format is refused.
    notifyRequestor(request, answered ? property : xcb_atom_t(XCB_NONE));
    // The requestor reads the property as it grows.
    const QByteArray more(largestPiece, 'x');
    // The total is checked before each whole piece is added: with 10 bytes announced and a limit
    // of 1048576, one piece is appended and the count ends at 1048586.
    while (grows && !m_stop && m_grown < m_offer.growingUpTo) {
        putProperty(request.requestor, property, request.target, 1, more, true);
        m_grown += more.size();
        xcb_flush(m_connection);
    }
}

void SelectionOwner::notifyRequestor(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    // Sends the buffered property change and the event together, in that order.
    xcb_flush(m_connection);
}

// Reads the same event queue as serve(), which stands still meanwhile; events other than the
// awaited deletion are discarded. The deadline counts anew for each call.
bool SelectionOwner::waitForDeletion(xcb_window_t window, xcb_atom_t property)
{
    const auto deadline = Clock::now() + m_offer.deadline;
    const int descriptor = xcb_get_file_descriptor(m_connection);
    while (!m_stop && Clock::now() < deadline && !xcb_connection_has_error(m_connection)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // Worked out before the event is freed, as the result depends on its fields.
            const bool deleted = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == property
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->state == XCB_PROPERTY_DELETE;
            std::free(event);
            if (deleted) {
                return true;
            }
        }
        pollfd readable {descriptor, POLLIN, 0};
        poll(&readable, 1, 20);
    }
    return false;
}

void SelectionOwner::trickle(const xcb_selection_request_event_t& request, xcb_atom_t property, const QByteArray& bytes)
{
    // The requestor's property changes are what say it took a piece.
    const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the announcement goes out, so that the first deletion cannot be missed.
    // Event masks are kept per client, so the requestor's own stays as it was.
    xcb_change_window_attributes(m_connection, request.requestor, XCB_CW_EVENT_MASK, &eventMask);
    // INCR announces a piecewise transfer and carries the size as one 32-bit number; the requestor
    // deletes it to ask for the first piece.
    const auto announced = quint32(bytes.size());
    putProperty(request.requestor, property, atom("INCR"), 4,
        QByteArray(reinterpret_cast<const char*>(&announced), sizeof announced), false);
    notifyRequestor(request, property);
    // Runs once more than there are bytes: for "ab" it sends "a", "b" and then the empty piece,
    // each after a deletion, the first being that of INCR.
    for (qsizetype sent = 0; sent <= bytes.size(); ++sent) {
        if (!waitForDeletion(request.requestor, property)) {
            return;
        }
        // The pause is slept in steps of 20 ms, so that the destructor need not wait out a long
        // interval.
        const auto next = Clock::now() + m_offer.trickleInterval;
        while (!m_stop && Clock::now() < next) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_stop) {
            return;
        }
        // The last piece is empty: it ends the format.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
            sent < bytes.size() ? 1 : 0, bytes.constData() + (sent < bytes.size() ? sent : 0));
        // Without this the piece could stay in xcb's buffer while the next wait looks for its
        // deletion.
        xcb_flush(m_connection);
    }
}

}  // namespace testing_support
