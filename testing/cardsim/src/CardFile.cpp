#include "cardsim/CardFile.h"

#include "cardsim/Tlv.h"

#include <algorithm>

namespace CardSim {

std::unique_ptr<CardFile> CardFile::FromFcp(const Bytes& input, std::string& error)
{
    if (input.empty()) {
        error = "empty FCP";
        return nullptr;
    }
    std::vector<Tlv> outer;
    Bytes body = input;
    if (!input.empty() && input[0] == 0x62) {
        if (!ParseTlvs(input, outer, 4) || outer.size() != 1) {
            error = "malformed FCP template";
            return nullptr;
        }
        body = outer[0].value;
    }
    std::vector<Tlv> items;
    if (!ParseTlvs(body, items, 32)) {
        error = "malformed FCP";
        return nullptr;
    }
    auto file = std::make_unique<CardFile>();
    file->fcp = input[0] == 0x62 ? input : EncodeTlv(0x62, input);
    const Tlv* fdb = FindTlv(items, 0x82);
    const Tlv* fid = FindTlv(items, 0x83);
    if (!fdb || fdb->value.empty() || !fid || fid->value.size() != 2) {
        error = "FCP without file descriptor or file identifier";
        return nullptr;
    }
    file->fid = static_cast<uint16_t>(BigEndian(fid->value.data(), 2));
    file->fdb = fdb->value[0];
    if (file->fdb == 0x38) {
        file->kind = FileKind::Df;
    } else if ((file->fdb & 0x07) == 0x01) {
        file->kind = FileKind::Transparent;
    } else if ((file->fdb & 0x07) != 0) {
        file->kind = FileKind::Records;
    } else {
        error = "unsupported file descriptor";
        return nullptr;
    }
    const Bytes& d = fdb->value;
    if (file->kind == FileKind::Records) {
        if (d.size() >= 5) {
            file->maxRecordSize = BigEndian(&d[2], 2);
            file->maxRecords = d[4];
        } else if (d.size() == 4) {
            file->maxRecordSize = d[2];
            file->maxRecords = d[3];
        } else if (d.size() == 3) {
            file->maxRecordSize = d[2];
        }
        if (file->maxRecordSize == 0)
            file->maxRecordSize = 255;
        if (file->maxRecords == 0)
            file->maxRecords = 254;
    }
    const Tlv* size = FindTlv(items, 0x80);
    if (!size)
        size = FindTlv(items, 0x85);
    if (size && !size->value.empty() && size->value.size() <= 4)
        file->size = BigEndian(size->value.data(), size->value.size());
    else if (file->kind == FileKind::Records)
        file->size = file->maxRecordSize * file->maxRecords;
    if (const Tlv* lcs = FindTlv(items, 0x8A); lcs && lcs->value.size() == 1)
        file->lcs = lcs->value[0];
    if (const Tlv* sfi = FindTlv(items, 0x88); sfi && sfi->value.size() == 1)
        file->sfi = sfi->value[0];
    if (const Tlv* sec = FindTlv(items, 0xA1)) {
        std::vector<Tlv> inner;
        if (ParseTlvs(sec->value, inner, 8))
            if (const Tlv* rule = FindTlv(inner, 0x8B); rule && rule->value.size() == 1)
                file->rule = rule->value[0];
    }
    if (file->kind == FileKind::Transparent) {
        if (file->size > 65535) {
            error = "file too large";
            return nullptr;
        }
        file->data.assign(file->size, 0x00);
    }
    return file;
}

CardFile* CardFile::Child(uint16_t id) const
{
    for (const auto& child : children)
        if (child->fid == id)
            return child.get();
    return nullptr;
}

CardFile* CardFile::ChildBySfi(uint8_t id) const
{
    for (const auto& child : children)
        if (!child->IsDf() && child->sfi == id)
            return child.get();
    return nullptr;
}

std::unique_ptr<CardFile> CardFile::Clone() const
{
    auto copy = std::make_unique<CardFile>();
    copy->fid = fid;
    copy->kind = kind;
    copy->fcp = fcp;
    copy->lcs = lcs;
    copy->fdb = fdb;
    copy->sfi = sfi;
    copy->size = size;
    copy->maxRecordSize = maxRecordSize;
    copy->maxRecords = maxRecords;
    copy->rule = rule;
    copy->data = data;
    copy->records = records;
    copy->pins = pins;
    copy->keyPem = keyPem;
    for (const auto& child : children)
        copy->AddChild(child->Clone());
    return copy;
}

CardFile* CardFile::AddChild(std::unique_ptr<CardFile> child)
{
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

bool CardFile::RemoveChild(uint16_t id)
{
    auto it = std::find_if(children.begin(), children.end(), [id](const auto& c) { return c->fid == id; });
    if (it == children.end())
        return false;
    children.erase(it);
    return true;
}

size_t CardFile::RecordBytes() const
{
    size_t total = 0;
    for (const auto& record : records)
        total += record.size();
    return total;
}

size_t CardFile::Allocated() const
{
    size_t total = IsDf() ? kDfOverhead : size;
    for (const auto& child : children)
        total += child->Allocated();
    return total;
}

std::vector<uint16_t> CardFile::Path() const
{
    std::vector<uint16_t> path;
    for (const CardFile* f = this; f; f = f->parent)
        path.insert(path.begin(), f->fid);
    return path;
}

PinObject* CardFile::Pin(uint8_t ref)
{
    for (auto& pin : pins)
        if (pin.ref == ref)
            return &pin;
    return nullptr;
}

} // namespace CardSim
