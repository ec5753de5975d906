/*
 * Answers questions about a language-model provider from fixed data. The short text accessors read
 * one row of a compile-time table through factsOf, which uses the enumerator itself as the row
 * index, so the row order matters and is checked during the build. origin is the exception that
 * depends on run-time data: it picks an address from the endpoints the caller passes.
 * modelCatalogue picks one of six static lists. A new provider therefore needs a table row, a
 * model list and a case in both switches.
 */
#include "pipeline/LLMProvider.h"

#include "pipeline/ServiceEndpoints.h"

#include <cstddef>
#include <iterator>

namespace quillorna {
namespace {

// Plain pointers to string literals keep the table constexpr, which the build-time order check
// needs; the accessors make a QString on each call.
struct ProviderFacts {
    LLMProvider provider;
    const char* displayName;
    const char* defaultModel;
    const char* path;
    const char* symbol;
    const char* description;
};

// One row per provider, in the order of the enumeration.
constexpr ProviderFacts providerTable[] = {
    {LLMProvider::openAI, "OpenAI", "gpt-5-nano", "/v1/chat/completions", "brain",
        "Best quality. Pay-per-use with your own API key."},
    {LLMProvider::groq, "Groq", "llama-3.3-70b-versatile", "/openai/v1/chat/completions", "bolt.fill",
        "Ultra-fast inference. Generous free tier with open-source models."},
    {LLMProvider::gemini, "Gemini", "gemini-2.5-flash", "/v1beta/openai/chat/completions", "sparkle",
        "Google's models. Free tier with 15 RPM / 1M tokens per day."},
    {LLMProvider::openRouter, "OpenRouter", "google/gemini-2.0-flash-001", "/api/v1/chat/completions", "globe",
        "200+ models, one API key. Access Claude, GPT, Llama, and more. Free models available."},
    {LLMProvider::ollama, "Ollama", "llama3.1", "/v1/chat/completions", "desktopcomputer",
        "Fully local and private. No internet needed. Runs on your computer's hardware."},
    {LLMProvider::ollamaCloud, "Ollama Cloud", "llama3.3", "/v1/chat/completions", "cloud",
        "Run large models on Ollama's cloud GPUs. Free tier available, Pro $20/mo, Max $100/mo."},
};

// Compares the table with the enumeration's own list of cases. The sizes are compared first, so
// the loop cannot index past the shorter of the two. Swapping the groq and gemini rows, for
// instance, makes row 1 differ and stops the build.
constexpr bool rowsFollowTheCases()
{
    const auto& cases = RawValueCases<LLMProvider>::table;
    if (std::size(providerTable) != cases.size()) {
        return false;
    }
    for (std::size_t row = 0; row < cases.size(); ++row) {
        if (providerTable[row].provider != cases[row].first) {
            return false;
        }
    }
    return true;
}
static_assert(rowsFollowTheCases(), "one row per provider, in the order of its cases");

// The index is not checked at run time, so the provider must be one of the enumerators, and their
// values must run from 0 upwards without gaps. The assertion above compares the order of the
// cases, not their numeric values.
const ProviderFacts& factsOf(LLMProvider provider)
{
    return providerTable[static_cast<std::size_t>(provider)];
}

}  // namespace

QString displayName(LLMProvider provider)
{
    // Latin-1 is enough while this column is plain ASCII; a character stored as several UTF-8
    // bytes would come out as several wrong ones. The same holds for the model, symbol and path
    // columns.
    return QString::fromLatin1(factsOf(provider).displayName);
}

QString defaultModel(LLMProvider provider)
{
    return QString::fromLatin1(factsOf(provider).defaultModel);
}

QString providerSymbolName(LLMProvider provider)
{
    return QString::fromLatin1(factsOf(provider).symbol);
}

QString providerDescription(LLMProvider provider)
{
    // Decoded as UTF-8, unlike the other columns, so a description may contain characters beyond
    // ASCII.
    return QString::fromUtf8(factsOf(provider).description);
}

// Gives the path alone, with the prefix that differs by service: Groq's starts with /openai,
// Gemini's with /v1beta/openai. The host comes from origin.
QString chatCompletionPath(LLMProvider provider)
{
    return QString::fromLatin1(factsOf(provider).path);
}

// The result refers into endpoints, so it is valid only as long as that object; do not keep it
// from a temporary.
const QUrl& origin(LLMProvider provider, const ServiceEndpoints& endpoints)
{
    // There is no default label, so a compiler can warn when a new enumerator has no case. The
    // last provider leaves the switch instead of returning, which gives the function a return on
    // every path.
    switch (provider) {
    case LLMProvider::openAI:
        return endpoints.openAI;
    case LLMProvider::groq:
        return endpoints.groq;
    case LLMProvider::gemini:
        return endpoints.gemini;
    case LLMProvider::openRouter:
        return endpoints.openRouter;
    case LLMProvider::ollama:
        return endpoints.ollama;
    case LLMProvider::ollamaCloud:
        break;
    }
    return endpoints.ollamaCloud;
}

// All six lists are built on the first call, whichever provider is asked for, and live until the
// program ends, so callers may keep the reference. Each provider's default model from the table
// also appears in its list, but nothing checks this: change the two together. The default need not
// come first; Groq's is the fourth entry.
const QList<LLMModel>& modelCatalogue(LLMProvider provider)
{
    static const QList<LLMModel> openAI = {
        {"gpt-5-nano", "GPT-5 Nano", "Cheapest overall — newer family"},
        {"gpt-4o-mini", "GPT-4o Mini", "Cheapest mini tier — well-tested"},
        {"gpt-4.1-nano", "GPT-4.1 Nano", "Fast, lightweight"},
        {"gpt-5-mini", "GPT-5 Mini", "Balanced — newer family"},
        {"gpt-4.1-mini", "GPT-4.1 Mini", "Balanced — well-tested"},
        {"gpt-5", "GPT-5", "High quality — newer family"},
        {"gpt-4o", "GPT-4o", "High quality"},
        {"gpt-4.1", "GPT-4.1", "High quality, larger context"},
        {"o4-mini", "o4 Mini", "Advanced reasoning"},
    };
    static const QList<LLMModel> groq = {
        {"llama-3.1-8b-instant", "Llama 3.1 8B", "Fastest — free tier"},
        {"gemma2-9b-it", "Gemma 2 9B", "Google — free tier"},
        {"mistral-saba-24b", "Mistral Saba 24B", "Multilingual — free tier"},
        {"llama-3.3-70b-versatile", "Llama 3.3 70B", "Best quality — free tier"},
        {"deepseek-r1-distill-llama-70b", "DeepSeek R1 70B", "Reasoning"},
        {"llama3-70b-8192", "Llama 3 70B", "Stable, reliable"},
        {"qwen-qwq-32b", "Qwen QWQ 32B", "Reasoning"},
    };
    static const QList<LLMModel> gemini = {
        {"gemini-2.5-flash", "Gemini 2.5 Flash", "Fast, thinking — free tier"},
        {"gemini-2.5-pro", "Gemini 2.5 Pro", "Best quality"},
    };
    // These ids carry a vendor prefix, and some end in ":free". Both are part of the id the
    // service expects, so "openai/gpt-5-nano" here and "gpt-5-nano" in the OpenAI list are not
    // interchangeable.
    static const QList<LLMModel> openRouter = {
        {"google/gemini-2.0-flash-001", "Gemini 2.0 Flash", "Free — Google via OR"},
        {"meta-llama/llama-3.3-70b-instruct:free", "Llama 3.3 70B", "Free — Meta via OR"},
        {"mistralai/mistral-small-3.1-24b-instruct:free", "Mistral Small 3.1", "Free — Mistral via OR"},
        {"qwen/qwen3-8b:free", "Qwen 3 8B", "Free — Alibaba via OR"},
        {"anthropic/claude-sonnet-4", "Claude Sonnet 4", "Best quality"},
        {"anthropic/claude-haiku-4", "Claude Haiku 4", "Fast, efficient"},
        {"openai/gpt-5-nano", "GPT-5 Nano", "OpenAI via OR — cheapest"},
        {"openai/gpt-5-mini", "GPT-5 Mini", "OpenAI via OR — balanced"},
        {"openai/gpt-5", "GPT-5", "OpenAI via OR — high quality"},
        {"openai/gpt-4o", "GPT-4o", "OpenAI via OR"},
        {"openai/gpt-4o-mini", "GPT-4o Mini", "OpenAI via OR — cheapest mini tier"},
        {"deepseek/deepseek-chat-v3-0324", "DeepSeek V3", "Efficient"},
        {"cohere/command-r-plus", "Cohere Command R+", "Multilingual"},
    };
    // A part after the colon is an Ollama tag that selects a variant, as in "deepseek-r1:8b"; an
    // id without one means the default tag.
    static const QList<LLMModel> ollama = {
        {"llama3.2", "Llama 3.2 3B", "Lightweight — local"},
        {"llama3.1", "Llama 3.1 8B", "Good balance — local"},
        {"llama3.3", "Llama 3.3 70B", "Best quality — local, needs 48GB RAM"},
        {"gemma2", "Gemma 2 9B", "Google — local"},
        {"mistral", "Mistral 7B", "Fast multilingual — local"},
        {"qwen2.5", "Qwen 2.5 7B", "Alibaba — local"},
        {"phi4", "Phi-4 14B", "Microsoft — local"},
        {"deepseek-r1:8b", "DeepSeek R1 8B", "Reasoning — local"},
    };
    // Some ids, such as "llama3.1" and "mistral", are also in the local list. An id is therefore
    // unique only within its provider, and a lookup needs both.
    static const QList<LLMModel> ollamaCloud = {
        {"llama3.1", "Llama 3.1 8B", "Fast — Free tier"},
        {"llama3.3", "Llama 3.3 70B", "Best open-source — Free tier"},
        {"gemma3", "Gemma 3 27B", "Google — Pro tier"},
        {"qwen3", "Qwen 3 32B", "Alibaba — Pro tier"},
        {"mistral", "Mistral 7B", "Multilingual — Free tier"},
        {"deepseek-r1", "DeepSeek R1 671B", "Full reasoning — Max tier"},
        {"llama3.1:405b", "Llama 3.1 405B", "Largest Llama — Max tier"},
        {"phi4", "Phi-4 14B", "Microsoft — Free tier"},
    };
    // Follows the same pattern as origin: the last provider falls out to the final return.
    switch (provider) {
    case LLMProvider::openAI:
        return openAI;
    case LLMProvider::groq:
        return groq;
    case LLMProvider::gemini:
        return gemini;
    case LLMProvider::openRouter:
        return openRouter;
    case LLMProvider::ollama:
        return ollama;
    case LLMProvider::ollamaCloud:
        break;
    }
    return ollamaCloud;
}

}  // namespace quillorna
