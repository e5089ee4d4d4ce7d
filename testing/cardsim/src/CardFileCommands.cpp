// SELECT, the binary and record commands, CREATE/DELETE/ACTIVATE FILE.
#include "cardsim/Card.h"
#include "cardsim/Tlv.h"

#include <algorithm>

namespace CardSim {

Bytes Card::FcpOf(const CardFile& file) const
{
    if (&file == state_.mf.get()) {
        size_t free = FreeMemory();
        Bytes size = free > 0xFFFF ? ToBigEndian(static_cast<uint32_t>(free), 3) : ToBigEndian(static_cast<uint32_t>(free), 2);
        Bytes body = Concat({{0x82, 0x01, 0x38, 0x83, 0x02, 0x3F, 0x00}, EncodeTlv(0x85, size), {0x8A, 0x01, file.lcs}});
        return EncodeTlv(0x62, body);
    }
    std::vector<Tlv> outer;
    std::vector<Tlv> items;
    if (!ParseTlvs(file.fcp, outer, 4) || outer.size() != 1 || !ParseTlvs(outer[0].value, items, 32))
        return file.fcp;
    Bytes body;
    for (const auto& item : items)
        Append(body, item.tag == 0x8A ? Bytes{0x8A, 0x01, file.lcs} : item.encoded);
    return EncodeTlv(0x62, body);
}

void Card::MakeCurrent(CardFile* file)
{
    if (file->IsDf()) {
        currentDf_ = file;
        currentEf_ = nullptr;
    } else {
        currentEf_ = file;
    }
}

Card::Answer Card::Select(const CommandApdu& c)
{
    CardFile* target = nullptr;
    uint16_t fid = c.data.size() == 2 ? static_cast<uint16_t>(BigEndian(c.data.data(), 2)) : 0;
    switch (c.p1) {
    case 0x00:
        if (c.data.empty() || fid == 0x3F00)
            target = state_.mf.get();
        else if (c.data.size() == 2)
            target = currentDf_->Child(fid);
        else
            return Sw(0x6A87);
        break;
    case 0x01:
        if (c.data.size() != 2)
            return Sw(0x6A87);
        target = currentDf_->Child(fid);
        if (target && !target->IsDf())
            target = nullptr;
        break;
    case 0x02:
        if (c.data.size() != 2)
            return Sw(0x6A87);
        target = currentDf_->Child(fid);
        if (target && target->IsDf())
            target = nullptr;
        break;
    case 0x03:
        target = currentDf_->parent;
        break;
    default:
        return Sw(0x6A86);
    }
    if (!target)
        return Sw(0x6A82);
    MakeCurrent(target);
    if ((c.p2 & 0x0C) == 0x0C)
        return Sw(0x9000);
    return {FcpOf(*target), 0x9000};
}

CardFile* Card::BinaryFileFor(const CommandApdu& c, size_t& offset, uint16_t& sw)
{
    CardFile* file = currentEf_;
    if (c.p1 & 0x80) {
        file = currentDf_->ChildBySfi(c.p1 & 0x1F);
        if (!file) {
            sw = 0x6A82;
            return nullptr;
        }
        offset = c.p2;
    } else {
        offset = static_cast<size_t>((c.p1 & 0x7F) << 8 | c.p2);
    }
    if (!file) {
        sw = 0x6986;
        return nullptr;
    }
    if (file->kind != FileKind::Transparent) {
        sw = 0x6981;
        return nullptr;
    }
    currentEf_ = file;
    return file;
}

Card::Answer Card::ReadBinary(const CommandApdu& c, bool secured)
{
    size_t offset = 0;
    uint16_t sw = 0;
    CardFile* file = BinaryFileFor(c, offset, sw);
    if (!file)
        return Sw(sw);
    if (uint16_t denied = CheckFileAccess(*file, 0x01, c, secured))
        return Sw(denied);
    if (offset >= file->data.size())
        return Sw(0x6B00);
    size_t take = std::min(c.hasLe ? c.ExpectedLength() : 256, file->data.size() - offset);
    if (faults_.readBinaryLimit >= 0)
        take = std::min(take, static_cast<size_t>(faults_.readBinaryLimit));
    return {Bytes(file->data.begin() + static_cast<long>(offset), file->data.begin() + static_cast<long>(offset + take)), 0x9000};
}

Card::Answer Card::UpdateBinary(const CommandApdu& c, bool secured)
{
    size_t offset = 0;
    uint16_t sw = 0;
    CardFile* file = BinaryFileFor(c, offset, sw);
    if (!file)
        return Sw(sw);
    if (c.data.empty())
        return Sw(0x6700);
    if (uint16_t denied = CheckFileAccess(*file, 0x02, c, secured))
        return Sw(denied);
    if (offset > file->data.size())
        return Sw(0x6B00);
    if (offset + c.data.size() > file->data.size())
        return Sw(0x6700);
    std::copy(c.data.begin(), c.data.end(), file->data.begin() + static_cast<long>(offset));
    return Sw(0x9000);
}

CardFile* Card::RecordFileFor(const CommandApdu& c, bool secured, uint8_t accessBit, uint16_t& sw)
{
    uint8_t sfi = c.p2 >> 3;
    CardFile* file = sfi ? currentDf_->ChildBySfi(sfi) : currentEf_;
    if (!file) {
        sw = sfi ? 0x6A82 : 0x6986;
        return nullptr;
    }
    if (file->kind != FileKind::Records) {
        sw = 0x6981;
        return nullptr;
    }
    currentEf_ = file;
    sw = CheckFileAccess(*file, accessBit, c, secured);
    return sw ? nullptr : file;
}

CardFile* Card::NumberedRecordFileFor(const CommandApdu& c, bool secured, uint8_t accessBit, uint16_t& sw)
{
    if ((c.p2 & 0x07) != 0x04) {
        sw = 0x6A86;
        return nullptr;
    }
    CardFile* file = RecordFileFor(c, secured, accessBit, sw);
    if (file && (c.p1 == 0 || c.p1 > file->records.size())) {
        sw = 0x6A83;
        return nullptr;
    }
    return file;
}

Card::Answer Card::ReadRecord(const CommandApdu& c, bool secured)
{
    uint16_t sw = 0;
    CardFile* file = NumberedRecordFileFor(c, secured, 0x01, sw);
    if (!file)
        return Sw(sw);
    const Bytes& record = file->records[c.p1 - 1];
    if (!c.hasLe || c.le == 0 || c.ExpectedLength() == record.size())
        return {record, 0x9000};
    if (c.ExpectedLength() < record.size())
        return {Bytes(record.begin(), record.begin() + static_cast<long>(c.ExpectedLength())), 0x9000};
    return {record, static_cast<uint16_t>(state_.profile.readRecordLongLe6282 ? 0x6282 : 0x9000)};
}

bool Card::WriteRecordAllowed(CardFile& file, size_t oldLength, size_t newLength, uint16_t& sw) const
{
    if (newLength == 0 || newLength > file.maxRecordSize) {
        sw = 0x6700;
        return false;
    }
    if (file.RecordBytes() - oldLength + newLength > file.size) {
        sw = 0x6A84;
        return false;
    }
    return true;
}

Card::Answer Card::UpdateRecord(const CommandApdu& c, bool secured)
{
    uint16_t sw = 0;
    CardFile* file = NumberedRecordFileFor(c, secured, 0x02, sw);
    if (!file)
        return Sw(sw);
    if (!WriteRecordAllowed(*file, file->records[c.p1 - 1].size(), c.data.size(), sw))
        return Sw(sw);
    file->records[c.p1 - 1] = c.data;
    return Sw(0x9000);
}

Card::Answer Card::AppendRecord(const CommandApdu& c, bool secured)
{
    uint16_t sw = 0;
    CardFile* file = RecordFileFor(c, secured, 0x06, sw);
    if (!file)
        return Sw(sw);
    if (file->records.size() >= file->maxRecords || file->records.size() >= 254
        || (faults_.recordLimit >= 0 && file->records.size() >= static_cast<size_t>(faults_.recordLimit)))
        return Sw(0x6981);
    if (!WriteRecordAllowed(*file, 0, c.data.size(), sw))
        return Sw(sw);
    file->records.push_back(c.data);
    return Sw(0x9000);
}

Card::Answer Card::SearchRecord(const CommandApdu& c, bool secured)
{
    uint16_t sw = 0;
    CardFile* file = RecordFileFor(c, secured, 0x01, sw);
    if (!file)
        return Sw(sw);
    if (c.data.empty())
        return Sw(0x6700);
    Bytes found;
    size_t first = c.p1 == 0 ? 1 : c.p1;
    for (size_t n = first; n <= file->records.size(); ++n) {
        const Bytes& record = file->records[n - 1];
        bool match = false;
        if ((c.p2 & 0x07) == 0x07) {
            if (c.data.size() != 4 || c.data[0] != 0x04 || c.data[1] != 0x00 || (c.data[2] != 0x02 && c.data[2] != 0x0A))
                return Sw(0x6A80);
            match = !record.empty() && record[0] == c.data[3];
            if (match && c.data[2] == 0x0A) {
                found.push_back(static_cast<uint8_t>(n));
                break;
            }
        } else if ((c.p2 & 0x07) == 0x04) {
            match = std::search(record.begin(), record.end(), c.data.begin(), c.data.end()) != record.end();
        } else {
            return Sw(0x6A86);
        }
        if (match)
            found.push_back(static_cast<uint8_t>(n));
    }
    if (found.empty())
        return Sw(0x6A83);
    return {found, 0x9000};
}

Card::Answer Card::CreateFile(const CommandApdu& c)
{
    std::string error;
    auto file = CardFile::FromFcp(c.data, error);
    if (!file)
        return Sw(0x6A80);
    if ((c.p1 == 0x38) != file->IsDf())
        return Sw(0x6A80);
    if (currentDf_->Child(file->fid) || file->fid == 0x3F00)
        return Sw(0x6A89);
    if (file->Allocated() > FreeMemory())
        return Sw(0x6A84);
    MakeCurrent(currentDf_->AddChild(std::move(file)));
    return Sw(0x9000);
}

Card::Answer Card::DeleteFile(const CommandApdu& c, bool secured)
{
    if (c.data.size() != 2 || (c.p1 != 0x01 && c.p1 != 0x02))
        return Sw(c.data.size() != 2 ? 0x6700 : 0x6A86);
    CardFile* target = currentDf_->Child(static_cast<uint16_t>(BigEndian(c.data.data(), 2)));
    if (!target || target->IsDf() != (c.p1 == 0x01))
        return Sw(0x6A82);
    if (uint16_t denied = CheckFileAccess(*target, 0x40, c, secured))
        return Sw(denied);
    for (CardFile* f = currentEf_; f; f = f->parent)
        if (f == target)
            currentEf_ = nullptr;
    currentDf_->RemoveChild(target->fid);
    return Sw(0x9000);
}

Card::Answer Card::ActivateFile(const CommandApdu&)
{
    if (currentDf_->lcs == kLcsCreation)
        currentDf_->lcs = kLcsOperational;
    return Sw(0x9000);
}

} // namespace CardSim
