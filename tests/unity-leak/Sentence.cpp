/*
 * Keeps a sentence file-local and hands it out through a function.
 */
namespace {

const char* const sentence = "The quick brown fox jumps over the lazy dog.";

}  // namespace

const char* spokenSentence()
{
    return sentence;
}
