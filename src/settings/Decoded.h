#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace quillorna {

// Why stored JSON could not be read, in words a person can act on. The path names where
// the defect sits ("detectionRules[1].contactFilter") and is empty for the value itself.
struct DecodeError {
    QString path;
    QString problem;

    QString description() const { return path.isEmpty() ? problem : path + QStringLiteral(": ") + problem; }

    // The same defect seen from the value that encloses it.
    DecodeError inside(const QString& outerPath) const
    {
        if (path.isEmpty()) {
            return {outerPath, problem};
        }
        const bool index = path.startsWith(u'[');
        return {outerPath + (index ? QString() : QStringLiteral(".")) + path, problem};
    }

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// A value read from JSON, or the reason it could not be read.
template <class T> class Decoded
{
public:
    Decoded(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Decoded(DecodeError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const DecodeError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, DecodeError> m_state;
};

}  // namespace quillorna
