/*
 * Turns a card type number, or a name such as "3.5esign", into the settings a simulated card runs
 * with. ForType starts from a default CardProfile and overwrites only what each case names, so the
 * remaining fields keep their defaults. TypeFromName yields the numbers ForType takes, and both
 * use 0 for an unknown type.
 */
#include "cardsim/CardProfile.h"

namespace CardSim {

CardProfile CardProfile::ForType(int type)
{
    CardProfile p;
    p.type = type;
    switch (type) {
    case 1:
        p.name = "G&D Starcos 3.0";
        p.atr = FromHex("3BBB1800C01031FE4580670412B00303000081053C");
        p.protocol = Protocol::T0;
        p.extendedLength = false;
        p.searchRecord = true;
        break;
    case 2:
        p.name = "Qel Starcos 3";
        p.atr = FromHex("3BD996FF8131FE458031B8738601E0810522");
        break;
    case 3:
        p.name = "Qel Starcos 3 eSign";
        p.atr = FromHex("3BDA96FF8131FE45805631B85351454C810568");
        p.smRequired = {{0x46, {0x3F00, 0x0604}}};
        p.keyFileMap = {{0x04, 0x01}, {0x05, 0x02}};
        p.slotRecords = {{0x04, 0x01}, {0x05, 0x04}};
        p.esignPins = {0x81, 0x86};
        p.exportTemplate = true;
        break;
    case 4: {
        p.name = "Qel Starcos 3.7 eSign";
        p.atr = FromHex("3BD396FF81B1FE451F078081052D");
        p.totalMemory = 129909;
        for (uint8_t ins : {0xDC, 0xE2, 0xE0, 0xE4, 0x44, 0xD6, 0x46})
            p.smRequired.push_back({ins, {0x3F00, 0x3F50}});
        // INS 0x46 now has two entries, one per directory path, beside the one the loop added.
        p.smRequired.push_back({0x46, {0x3F00, 0x0604}});
        p.smRequired.push_back({0xB0, {0x3F00, 0x0604}});
        // Keys 0x11 to 0x14 get records 0x02, 0x04, 0x06 and 0x08. Keys 0x21 to 0x24 go on with
        // 0x0A to 0x10, and 0x15 and 0x16 take 0x12 and 0x14.
        uint8_t rec = 0x02;
        for (uint8_t key = 0x11; key <= 0x14; ++key, rec += 2)
            p.slotRecords[key] = rec;
        rec = 0x0A;
        for (uint8_t key = 0x21; key <= 0x24; ++key, rec += 2)
            p.slotRecords[key] = rec;
        p.slotRecords[0x15] = 0x12;
        p.slotRecords[0x16] = 0x14;
        p.esignPins = {0x81};
        break;
    }
    default:
        p.type = 0;
        break;
    }
    return p;
}

int CardProfile::TypeFromName(const std::string& name)
{
    if (name == "3.0" || name == "1")
        return 1;
    if (name == "3.5" || name == "2")
        return 2;
    if (name == "3.5esign" || name == "esign" || name == "3")
        return 3;
    if (name == "3.7" || name == "4")
        return 4;
    return 0;
}

} // namespace CardSim
