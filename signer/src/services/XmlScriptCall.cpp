#include "signer/services/XmlScriptCall.h"

#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/services/TXMLInetTransfer.h"

bool PostXmlRequest(const std::string& url, TXml& request, std::vector<uint8_t>& answer)
{
    std::vector<uint8_t> body;
    if (request.SaveToBuffer(body) == 0) {
        TLog::Write(1, "CallWebScript():Save(): %s", request.GetErrorText().c_str());
        return false;
    }
    TXMLInetTransfer transfer;
    transfer.SetURL(url);
    int result = transfer.Connect();
    if (result == 0)
        result = transfer.SendRequest(body, &answer);
    if (result != 0)
        TLog::Write(1, "CallWebScript():TXMLInetTransfer error: %d", result);
    transfer.Close();
    return result == 0;
}

void LogAnswerError(int result, const TAnswerInfo& info)
{
    std::string text = info.Text();
    TUtil::Trim(text, " \t\r\n");
    TLog::Write(1, "CallWebScript():ProcessAnswer error: %d %s", result, text.c_str());
}
