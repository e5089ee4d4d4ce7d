#include "core/SPEDlgImpl.h"

namespace Tarnel {
namespace Core {
namespace {

// English, Czech, Slovak for prompt types 0 to 9.
const char* const kTexts[10][3] = {
    {"Enter PIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte PIN na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte PIN na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Enter StoragePIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte PIN úložiště na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte PIN úložiska na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"You are creating a qualified electronic signature.\n\nEnter PIN on keyboard of pinpad reader and confirm it by green button.\n\nYou can cancel operation by red button.",
     "Vytváříte kvalifikovaný elektronický podpis.\n\nZadejte PIN na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vytvárate kvalifikovaný elektronický podpis.\n\nVložte PIN na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Enter new PUK on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte nový PUK na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte nový PUK na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Enter new PIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte nový PIN na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte nový PIN na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Enter new StoragePIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte nový PIN úložiště na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte nový PIN úložiska na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Enter your current PIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte stávající PIN na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte existujúce PIN na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Enter your current StoragePIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Zadejte stávající PIN úložiště na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Vložte existujúce PIN úložiska na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Unblock PIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Odblokování PIN na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Odblokovanie PIN na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
    {"Unblock StoragePIN on keyboard of pinpad reader and confirm by green button.\n\nYou can cancel operation by red button.",
     "Odblokování PIN úložiště na klávesnici pinpadové čtečky a potvrďte zeleným tlačítkem.\n\nOperaci můžete zrušit červeným tlačítkem.",
     "Odblokovanie PIN úložiska na klávesnici pinpadovej čítačky a potvrďte zeleným tlačítkom.\n\nOperáciu môžete zrušiť červeným tlačítkom."},
};

} // namespace

const char* SPEDlgPromptText(int promptType, int language)
{
    if (promptType < 0 || promptType > 9 || language < 0 || language > 2)
        return kTexts[0][0];
    return kTexts[promptType][language];
}

} // namespace Core
} // namespace Tarnel
