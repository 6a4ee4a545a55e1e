#include "options.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

namespace tocksmith::sim {

namespace {

bool ToNumber(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool ToSeconds(const std::string &text, double &value)
{
    return ToNumber(text, value) && value >= 0;
}

void AllNoiseKinds(NoiseSettings &noise)
{
    for (const NoiseKindInfo &info : kNoiseKinds)
        noise.kinds.insert(info.kind);
}

bool ParseNoiseKinds(const std::string &list, NoiseSettings &noise, std::string &error)
{
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string name = list.substr(from, comma - from);
        const std::optional<NoiseKind> kind = NoiseKindNamed(name);
        if (!kind) {
            error = "unknown kind of noise: " + name;
            return false;
        }
        noise.kinds.insert(*kind);
        from = comma + 1;
    }
    return true;
}

bool ToShare(const std::string &text, double &value)
{
    return ToNumber(text, value) && value >= 0 && value <= 1;
}

// P for every chosen kind, or KIND=P for one of them.
bool ParseNoiseRate(const std::string &text, NoiseSettings &noise)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        return ToShare(text, noise.rate);
    const std::optional<NoiseKind> kind = NoiseKindNamed(text.substr(0, eq));
    double rate = 0;
    if (!kind || !ToShare(text.substr(eq + 1), rate))
        return false;
    noise.kindRates[*kind] = rate;
    return true;
}

bool ParseFault(const std::string &name, Faults &faults, std::string &error)
{
    static const std::map<std::string, Faults::Dial> dialFaults = {
        {"busy", Faults::Dial::Busy},
        {"no-carrier", Faults::Dial::NoCarrier},
        {"no-dialtone", Faults::Dial::NoDialtone},
        {"no-dial-tone", Faults::Dial::NoDialTone},
        {"no-answer", Faults::Dial::NoAnswer},
    };
    if (const auto it = dialFaults.find(name); it != dialFaults.end()) {
        faults.dial = it->second;
        return true;
    }
    if (name == "silent")
        faults.silent = true;
    else if (name == "noise")
        AllNoiseKinds(faults.noise);
    else if (name.rfind("noise=", 0) == 0)
        return ParseNoiseKinds(name.substr(6), faults.noise, error);
    else if (name == "flood")
        faults.flood = true;
    else if (name == "no-escape")
        faults.noEscape = true;
    else {
        const auto eq = name.find('=');
        const std::string key = name.substr(0, eq);
        double seconds = 0;
        if (eq == std::string::npos || !ToSeconds(name.substr(eq + 1), seconds)
            || (key != "drop-after" && key != "vanish-after")) {
            error = "unknown fault: " + name;
            return false;
        }
        (key == "drop-after" ? faults.dropAfter : faults.vanishAfter) = seconds;
    }
    return true;
}

bool ParseSpeeds(const std::string &text, std::set<int> &speeds)
{
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        int speed = 0;
        const char *first = text.data() + from;
        const char *last = text.data() + comma;
        const auto [ptr, ec] = std::from_chars(first, last, speed);
        if (ec != std::errc() || ptr != last || speed <= 0)
            return false;
        speeds.insert(speed);
        from = comma + 1;
    }
    return !speeds.empty();
}

} // namespace

double Options::effectiveLineDelayMs() const
{
    if (lineDelayMs)
        return *lineDelayMs;
    // So that a marker sent as early as the service assumes arrives on time.
    const auto &loopBack = FormatOf(service, tf583Variant).loopBack;
    return loopBack ? std::chrono::duration<double, std::milli>(loopBack->assumedAdvance).count() : 0.0;
}

std::string Options::effectiveConnectText() const
{
    return connectText.empty() ? std::string(FormatOf(service, tf583Variant).connectText) : connectText;
}

int Options::lineBitRate() const
{
    const std::string text = effectiveConnectText();
    const std::size_t digits = text.find_first_of("0123456789");
    int speed = 0;
    if (digits != std::string::npos)
        std::from_chars(text.data() + digits, text.data() + text.size(), speed);
    return speed > 0 ? speed : 300;
}

double Options::effectiveCallSeconds() const
{
    return callSeconds ? *callSeconds : FormatOf(service, tf583Variant).callSeconds;
}

std::optional<Options> ParseOptions(const std::vector<std::string> &args, std::string &error)
{
    Options options;
    bool noiseRateGiven = false;
    bool echoMeasuresGiven = false;
    bool variantGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--no-echo-loop" && !inlineValue) {
            options.echoLoop = false;
            continue;
        }
        if (name == "--leap-second" && !inlineValue) {
            options.leapSecond = true;
            continue;
        }
        auto value = [&](std::string &out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (!value(text))
            return std::nullopt;
        bool ok = true;
        if (name == "--service") {
            const ServiceFormat *format = FormatNamed(text);
            ok = format != nullptr;
            if (format)
                options.service = format->service;
        } else if (name == "--offset") {
            ok = ToNumber(text, options.offsetSeconds);
        } else if (name == "--link") {
            options.linkPath = text;
            ok = !text.empty();
        } else if (name == "--ring") {
            ok = ToSeconds(text, options.ringSeconds);
        } else if (name == "--connect") {
            options.connectText = text;
            ok = !text.empty();
        } else if (name == "--call-length") {
            double seconds = 0;
            ok = ToSeconds(text, seconds);
            options.callSeconds = seconds;
        } else if (name == "--reject") {
            options.rejected.push_back(text);
        } else if (name == "--busy-number") {
            options.busyNumbers.push_back(text);
        } else if (name == "--fault") {
            if (!ParseFault(text, options.faults, error))
                return std::nullopt;
        } else if (name == "--log") {
            options.logPath = text;
            ok = !text.empty();
        } else if (name == "--echo") {
            ok = text == "0" || text == "1";
            options.echo = text == "1";
        } else if (name == "--answer-speeds") {
            ok = ParseSpeeds(text, options.answerSpeeds);
        } else if (name == "--seed") {
            unsigned seed = 0;
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
            ok = ec == std::errc() && ptr == text.data() + text.size();
            options.seed = seed;
        } else if (name == "--line-delay") {
            double ms = 0;
            ok = ToSeconds(text, ms) && ms <= kMaxLineDelayMs;
            options.lineDelayMs = ms;
        } else if (name == "--noise-rate") {
            ok = ParseNoiseRate(text, options.faults.noise);
            noiseRateGiven = true;
        } else if (name == "--tf583-echo") {
            ok = text == "measure" || text == "never";
            options.echoMeasures = text == "measure";
            echoMeasuresGiven = true;
        } else if (name == "--pacing") {
            ok = text == "on" || text == "off";
            options.pacing = text == "on";
        } else if (name == "--tf583-variant") {
            ok = text == "ptb" || text == "inrim";
            options.tf583Variant = text == "inrim" ? Tf583Variant::Inrim : Tf583Variant::Ptb;
            variantGiven = true;
        } else if (name == "--jitter") {
            ok = ToSeconds(text, options.jitterMs) && options.jitterMs <= kMaxJitterMs;
        } else {
            error = "unknown option: " + name;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + text;
            return std::nullopt;
        }
    }
    if (noiseRateGiven && !options.faults.noise.on()) {
        error = "--noise-rate needs --fault noise";
        return std::nullopt;
    }
    for (const auto &[kind, rate] : options.faults.noise.kindRates)
        if (!options.faults.noise.kinds.count(kind)) {
            error = "--noise-rate " + std::string(NameOf(kind))
                + "=... needs that kind of noise (--fault noise=" + std::string(NameOf(kind)) + ")";
            return std::nullopt;
        }
    if (echoMeasuresGiven && options.service != Service::Tf583) {
        error = "--tf583-echo needs --service tf583";
        return std::nullopt;
    }
    if (variantGiven && options.service != Service::Tf583) {
        error = "--tf583-variant needs --service tf583";
        return std::nullopt;
    }
    if (options.jitterMs > options.effectiveLineDelayMs()) {
        error = "--jitter exceeds the line delay";
        return std::nullopt;
    }
    return options;
}

} // namespace tocksmith::sim
