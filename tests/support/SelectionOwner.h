#pragma once

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace testing_support {

// Another X client that owns a selection and answers for it on a thread of its own, the way
// the test tells it to, hostile ways included. Everything it does is bounded: it stops
// answering at its deadline, and gives the selection up when it goes away.
class SelectionOwner
{
public:
    struct Offer {
        QByteArray selection = "CLIPBOARD";
        // What TARGETS answers, in this order; named atoms, repeated `targetListRepeats`
        // times in a row (duplicates are what a hostile owner sends).
        QList<QByteArray> targets;
        int targetListRepeats = 1;
        // The data of each format asked for; formats not listed are refused.
        QList<std::pair<QByteArray, QByteArray>> data;
        // A format whose property keeps growing while it is read: once it is announced with
        // its data, as many more bytes are appended right after, up to this many in all.
        QByteArray growingFormat;
        qint64 growingUpTo = 0;
        // A format sent in pieces of one byte, each `trickleInterval` after the requestor
        // took the last.
        QByteArray tricklingFormat;
        std::chrono::milliseconds trickleInterval {2500};
        // Hears every question and answers none, not even TARGETS.
        bool silent = false;
        std::chrono::seconds deadline {60};
    };

    SelectionOwner(const QByteArray& displayName, Offer offer);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // Whether it owns the selection (after construction).
    bool owns() const { return m_owns; }
    // The targets asked for, TARGETS included, in the order asked.
    QList<QByteArray> asked() const;
    // How many bytes of the growing format it put on the requestor's property.
    qint64 grownBytes() const { return m_grown; }

private:
    void serve();
    void answer(const xcb_selection_request_event_t& request);
    // Sends `bytes` in pieces of one byte, each once the requestor deleted the last.
    void trickle(const xcb_selection_request_event_t& request, xcb_atom_t property, const QByteArray& bytes);
    // Tells the requestor where its answer is: the property, or none for a refusal.
    void notifyRequestor(const xcb_selection_request_event_t& request, xcb_atom_t property);
    // Waits until the requestor deletes `property` from its window; false when stopped.
    bool waitForDeletion(xcb_window_t window, xcb_atom_t property);
    void putProperty(
        xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int unitSize, const QByteArray& bytes, bool append);
    xcb_atom_t atom(const QByteArray& name);
    QByteArray atomName(xcb_atom_t atom);

    Offer m_offer;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    bool m_owns = false;
    std::atomic<bool> m_stop {false};
    std::atomic<qint64> m_grown {0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_asked;
    std::thread m_thread;
};

}  // namespace testing_support
