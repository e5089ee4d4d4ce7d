// The worker's listing of the card readers for the shell: here, on the
// worker thread, the listing may let the current card go, since no read
// of it runs beside.
#include "workers/PKCSWorker.h"

#include "workers/CardNumber.h"
#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/gemalto/CardProperties.h"
#include "common/QelLog.h"

#include <QCoreApplication>

namespace {

constexpr int kLogError = 2;

QString readerDescription(QelCertMgrc::Reader* reader)
{
    return QString::fromStdWString(reader->GetSlotInfo().description);
}

// The second line of a reader's label: a Gemalto card's own card number,
// or the token's serial number (other cards, and a Gemalto card that does
// not tell its number: that is logged).
QString cardNumberLine(QelCertMgrc::Reader* reader)
{
    using QelCertMgrc::Extensions::Gemalto::CardProperties;
    try {
        if (auto* properties = reader->GetOrCreateExtension<CardProperties>())
            return FormatCardNumber(properties->GetSerialNumber());
    } catch (const QelCertMgrc::Exceptions::CardNotRecognized&) {
        throw;
    } catch (const qelstd::QelException& e) {
        logMgrcException("selectReader", e, kLogError);
    }
    const std::string serial = reader->GetTokenInfo().serialNumber;
    return QString::fromLatin1(serial.data(), static_cast<int>(serial.size()));
}

// The choice window's label of a reader: its description, and with a card
// in it the card's number.
QString readerLabel(QelCertMgrc::Reader* reader)
{
    try {
        QString label = readerDescription(reader);
        if (reader->IsCardPresent())
            label += QLatin1Char('\n') + cardNumberLine(reader);
        return label;
    } catch (const QelCertMgrc::Exceptions::CardNotRecognized&) {
        return QCoreApplication::translate("CardManager", "Unknown card reader");
    }
}

const char* listingContext(ReaderList::Purpose purpose)
{
    switch (purpose) {
    case ReaderList::ByName:
        return "selectReaderInternal";
    case ReaderList::Reload:
        return "reload";
    default:
        return "selectReader";
    }
}

} // namespace

void PKCSWorker::listReaders(ReaderList request)
{
    ReaderList list = request;
    try {
        const auto& readers = facade().GetReaders(true, request.purpose == ReaderList::Reload);
        for (QelCertMgrc::Reader* reader : readers)
            list.names.append(readerDescription(reader));
        // The one reader at start is taken without the window.
        const bool window = request.purpose == ReaderList::Choose ||
                            (request.purpose == ReaderList::AtStart && readers.size() > 1);
        if (window) {
            for (QelCertMgrc::Reader* reader : readers)
                list.labels.append(readerLabel(reader));
        }
        list.listed = true;
    } catch (...) {
        list.names.clear();
        list.labels.clear();
        reportCurrentException(listingContext(request.purpose));
    }
    emit readersListed(list);
}
