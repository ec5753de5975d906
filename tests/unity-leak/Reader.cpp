#include <cstring>

// Uses the other source's file-local name: the leak the check must catch.
std::size_t spokenLength()
{
    return std::strlen(sentence);
}
