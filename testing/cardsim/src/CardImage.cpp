#include "cardsim/CardImage.h"
#include "cardsim/KeyPool.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace CardSim::CardImage {

using nlohmann::json;

namespace {

constexpr int kMaxDepth = 12;
constexpr size_t kMaxFiles = 4096;

[[noreturn]] void Bad(const std::string& what)
{
    throw std::runtime_error("card image: " + what);
}

std::string Hex2(uint8_t value)
{
    return ToHex(&value, 1);
}

uint8_t ByteOf(const std::string& text)
{
    Bytes b = FromHex(text);
    if (b.size() != 1)
        Bad("one byte expected: " + text);
    return b[0];
}

// A whole number in [low, high] under `key`, or the fallback when absent.
// Anything else is refused: a fraction or a number out of range would
// otherwise be narrowed with undefined behaviour.
long long NumberOf(const json& j, const char* key, long long fallback, long long low, long long high)
{
    auto found = j.find(key);
    if (found == j.end())
        return fallback;
    if (!found->is_number_integer())
        throw std::invalid_argument(std::string(key) + ": not a whole number");
    if (found->is_number_unsigned() && found->get<unsigned long long>() > static_cast<unsigned long long>(high))
        throw std::invalid_argument(std::string(key) + ": out of range");
    const long long value = found->get<long long>();
    if (value < low || value > high)
        throw std::invalid_argument(std::string(key) + ": out of range");
    return value;
}

json FileToJson(const CardFile& file)
{
    json j;
    j["fcp"] = ToHex(file.fcp);
    j["lcs"] = file.lcs;
    if (file.kind == FileKind::Transparent)
        j["data"] = ToHex(file.data);
    if (file.kind == FileKind::Records) {
        j["records"] = json::array();
        for (const auto& record : file.records)
            j["records"].push_back(ToHex(record));
    }
    if (!file.pins.empty()) {
        j["pins"] = json::array();
        for (const auto& pin : file.pins)
            j["pins"].push_back({{"ref", Hex2(pin.ref)},
                                 {"value", ToHex(pin.value)},
                                 {"maxTries", pin.maxTries},
                                 {"triesLeft", pin.triesLeft},
                                 {"pukRef", Hex2(pin.pukRef)},
                                 {"resetCode", ToHex(pin.resetCode)},
                                 {"deactivated", pin.deactivated},
                                 {"mirrorRecord", pin.mirrorRecord}});
    }
    if (!file.keyPem.empty())
        j["key"] = file.keyPem;
    if (file.IsDf()) {
        j["children"] = json::array();
        for (const auto& child : file.children)
            j["children"].push_back(FileToJson(*child));
    }
    return j;
}

std::unique_ptr<CardFile> FileFromJson(const json& j, int depth, size_t& count)
{
    if (depth > kMaxDepth || ++count > kMaxFiles)
        Bad("file tree too deep or too large");
    if (!j.is_object())
        Bad("file is not an object");
    std::string error;
    auto file = CardFile::FromFcp(FromHex(j.at("fcp").get<std::string>()), error);
    if (!file)
        Bad(error);
    file->lcs = static_cast<int>(NumberOf(j, "lcs", kLcsOperational, 0, 0xFF));
    if (file->kind == FileKind::Transparent && j.contains("data")) {
        file->data = FromHex(j["data"].get<std::string>());
        if (file->data.size() > 65535)
            Bad("file content too large");
        file->size = file->data.size();
    }
    if (file->kind == FileKind::Records && j.contains("records")) {
        for (const auto& record : j["records"]) {
            file->records.push_back(FromHex(record.get<std::string>()));
            if (file->records.size() > 255 || file->records.back().size() > 65535)
                Bad("too many or too long records");
        }
    }
    if (j.contains("pins")) {
        for (const auto& p : j["pins"]) {
            PinObject pin;
            pin.ref = ByteOf(p.at("ref").get<std::string>());
            pin.value = FromHex(p.at("value").get<std::string>());
            pin.maxTries = static_cast<int>(NumberOf(p, "maxTries", 3, 0, 0xFF));
            pin.triesLeft = static_cast<int>(NumberOf(p, "triesLeft", pin.maxTries, 0, 0xFF));
            pin.pukRef = ByteOf(p.value("pukRef", std::string("00")));
            pin.resetCode = FromHex(p.value("resetCode", std::string()));
            pin.deactivated = p.value("deactivated", false);
            pin.mirrorRecord = static_cast<uint8_t>(NumberOf(p, "mirrorRecord", 0, 0, 0xFF));
            if (pin.maxTries < 0 || pin.maxTries > 15 || pin.triesLeft < 0 || pin.triesLeft > 15)
                Bad("PIN tries out of range");
            file->pins.push_back(pin);
        }
    }
    file->keyPem = j.value("key", std::string());
    KeyPool::NoteInUse(file->keyPem);
    if (file->IsDf() && j.contains("children"))
        for (const auto& child : j["children"])
            file->AddChild(FileFromJson(child, depth + 1, count));
    return file;
}

json ProfileToJson(const CardProfile& p)
{
    json j;
    j["type"] = p.type;
    j["name"] = p.name;
    j["atr"] = ToHex(p.atr);
    j["protocol"] = p.protocol == Protocol::T0 ? "T0" : "T1";
    j["extendedLength"] = p.extendedLength;
    j["searchRecord"] = p.searchRecord;
    j["totalMemory"] = p.totalMemory;
    j["smMacKey"] = ToHex(p.smMacKey);
    j["smEncKey"] = ToHex(p.smEncKey);
    j["snIfd"] = ToHex(p.snIfd);
    j["smRequired"] = json::array();
    for (const auto& rule : p.smRequired) {
        std::string path;
        for (uint16_t fid : rule.path)
            path += ToHex(ToBigEndian(fid, 2));
        j["smRequired"].push_back({{"ins", Hex2(rule.ins)}, {"path", path}});
    }
    j["keyFileMap"] = json::object();
    for (const auto& [k, v] : p.keyFileMap)
        j["keyFileMap"][Hex2(k)] = Hex2(v);
    j["slotRecords"] = json::object();
    for (const auto& [k, v] : p.slotRecords)
        j["slotRecords"][Hex2(k)] = Hex2(v);
    j["esignDf"] = ToHex(ToBigEndian(p.esignDf, 2));
    j["esignPins"] = ToHex(Bytes(p.esignPins.begin(), p.esignPins.end()));
    j["esignSignatureConsumesPin"] = p.esignSignatureConsumesPin;
    j["exportTemplate"] = p.exportTemplate;
    j["exportKey"] = Hex2(p.exportKey);
    j["wrongLe6C"] = p.wrongLe6C;
    j["readRecordLongLe6282"] = p.readRecordLongLe6282;
    j["rrcRequiresBlocked"] = p.rrcRequiresBlocked;
    j["ingenicoPolls"] = p.ingenicoPolls;
    j["ingenicoResult"] = ToHex(ToBigEndian(p.ingenicoResult, 2));
    return j;
}

CardProfile ProfileFromJson(const json& j)
{
    CardProfile p = CardProfile::ForType(static_cast<int>(NumberOf(j, "type", 0, 0, 16)));
    p.name = j.value("name", p.name);
    if (j.contains("atr"))
        p.atr = FromHex(j["atr"].get<std::string>());
    if (p.atr.size() < 2 || p.atr.size() > 33)
        Bad("ATR length");
    if (j.contains("protocol"))
        p.protocol = j["protocol"].get<std::string>() == "T0" ? Protocol::T0 : Protocol::T1;
    p.extendedLength = j.value("extendedLength", p.extendedLength);
    p.searchRecord = j.value("searchRecord", p.searchRecord);
    p.totalMemory = static_cast<size_t>(NumberOf(j, "totalMemory", static_cast<long long>(p.totalMemory), 0, 1LL << 32));
    p.smMacKey = FromHex(j.value("smMacKey", std::string()));
    p.smEncKey = FromHex(j.value("smEncKey", std::string()));
    p.snIfd = FromHex(j.value("snIfd", std::string()));
    if (j.contains("smRequired")) {
        p.smRequired.clear();
        for (const auto& rule : j["smRequired"]) {
            SmRequirement r;
            r.ins = ByteOf(rule.at("ins").get<std::string>());
            Bytes path = FromHex(rule.at("path").get<std::string>());
            for (size_t i = 0; i + 1 < path.size(); i += 2)
                r.path.push_back(static_cast<uint16_t>(BigEndian(&path[i], 2)));
            p.smRequired.push_back(r);
        }
    }
    if (j.contains("keyFileMap")) {
        p.keyFileMap.clear();
        for (const auto& [k, v] : j["keyFileMap"].items())
            p.keyFileMap[ByteOf(k)] = ByteOf(v.get<std::string>());
    }
    if (j.contains("slotRecords")) {
        p.slotRecords.clear();
        for (const auto& [k, v] : j["slotRecords"].items())
            p.slotRecords[ByteOf(k)] = ByteOf(v.get<std::string>());
    }
    if (j.contains("esignDf")) {
        Bytes df = FromHex(j["esignDf"].get<std::string>());
        if (df.size() != 2)
            Bad("esignDf");
        p.esignDf = static_cast<uint16_t>(BigEndian(df.data(), 2));
    }
    if (j.contains("esignPins")) {
        Bytes pins = FromHex(j["esignPins"].get<std::string>());
        p.esignPins.assign(pins.begin(), pins.end());
    }
    p.esignSignatureConsumesPin = j.value("esignSignatureConsumesPin", p.esignSignatureConsumesPin);
    p.exportTemplate = j.value("exportTemplate", p.exportTemplate);
    if (j.contains("exportKey"))
        p.exportKey = ByteOf(j["exportKey"].get<std::string>());
    p.wrongLe6C = j.value("wrongLe6C", p.wrongLe6C);
    p.readRecordLongLe6282 = j.value("readRecordLongLe6282", p.readRecordLongLe6282);
    p.rrcRequiresBlocked = j.value("rrcRequiresBlocked", p.rrcRequiresBlocked);
    p.ingenicoPolls = static_cast<int>(NumberOf(j, "ingenicoPolls", p.ingenicoPolls, -1, 1000));
    if (j.contains("ingenicoResult")) {
        Bytes sw = FromHex(j["ingenicoResult"].get<std::string>());
        if (sw.size() != 2)
            Bad("ingenicoResult");
        p.ingenicoResult = static_cast<uint16_t>(BigEndian(sw.data(), 2));
    }
    return p;
}

} // namespace

json ToJson(const CardState& state)
{
    json j;
    j["format"] = "cardsim-image";
    j["version"] = 1;
    j["profile"] = ProfileToJson(state.profile);
    j["cardKeys"] = json::object();
    for (const auto& [number, pem] : state.cardKeys)
        j["cardKeys"][Hex2(number)] = pem;
    j["mf"] = FileToJson(*state.mf);
    return j;
}

CardState FromJson(const json& j)
{
    try {
        if (j.value("format", std::string()) != "cardsim-image" || NumberOf(j, "version", 0, 0, 1000) != 1)
            Bad("not a cardsim image (format/version)");
        CardState state;
        state.profile = ProfileFromJson(j.at("profile"));
        if (j.contains("cardKeys"))
            for (const auto& [k, v] : j["cardKeys"].items()) {
                state.cardKeys[ByteOf(k)] = v.get<std::string>();
                KeyPool::NoteInUse(state.cardKeys[ByteOf(k)]);
            }
        size_t count = 0;
        state.mf = FileFromJson(j.at("mf"), 0, count);
        if (!state.mf->IsDf() || state.mf->fid != 0x3F00)
            Bad("the root is not the MF 3F00");
        return state;
    } catch (const json::exception& e) {
        Bad(e.what());
    } catch (const std::invalid_argument& e) {
        Bad(e.what());
    }
}

void Save(const CardState& state, const std::string& path)
{
    std::string text = ToJson(state).dump(1);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text << '\n';
        if (!out.flush())
            Bad("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        Bad("cannot replace " + path);
}

CardState Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Bad("cannot open " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (buffer.str().size() > 64 * 1024 * 1024)
        Bad("file too large");
    json j = json::parse(buffer.str(), nullptr, false);
    if (j.is_discarded())
        Bad("not JSON: " + path);
    return FromJson(j);
}

bool Same(const CardState& a, const CardState& b, std::string* difference)
{
    json ja = ToJson(a);
    json jb = ToJson(b);
    if (ja == jb)
        return true;
    if (difference) {
        json patch = json::diff(ja, jb);
        *difference = patch.empty() ? std::string("?") : patch[0].value("path", std::string("?"));
    }
    return false;
}

} // namespace CardSim::CardImage
