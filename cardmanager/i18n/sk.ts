<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk_SK">
<context>
    <name>BusyIndicator</name>
    <message>
        <source>Operation in progress</source>
        <translation>Prebieha operácia</translation>
    </message>
</context>
<context>
    <name>CAWorker</name>
    <message>
        <source>GetCert4CardUrl setting not set</source>
        <translation>Adresa na vyhľadanie certifikátov online nie je nastavená.</translation>
    </message>
</context>
<context>
    <name>CAuthCert</name>
    <message>
        <source>Certificate successfully added to trusted.</source>
        <translation>Certifikát bol úspešne pridaný medzi dôveryhodné.</translation>
    </message>
    <message>
        <source>Error while adding certificate to trusted.</source>
        <translation>Chyba pri pridávaní certifikátu medzi dôveryhodné.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba pri spracovaní certifikátu.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informácia</translation>
    </message>
</context>
<context>
    <name>CCardInfo</name>
    <message>
        <source>OK, remaining attempts: </source>
        <translation>OK, zostávajúce pokusy: </translation>
    </message>
    <message>
        <source>pin_count_low</source>
        <translation>Zadaný chybný PIN (aspoň raz)</translation>
    </message>
    <message>
        <source>pin_final_try</source>
        <translation>Zostáva posledný pokus na zadanie PINu</translation>
    </message>
    <message>
        <source>pin_locked</source>
        <translation>PIN je zablokovaný</translation>
    </message>
    <message>
        <source>pin_not_initialized</source>
        <translation>PIN ešte nebol inicializovaný</translation>
    </message>
    <message>
        <source>pin_not_present</source>
        <translation>PIN nie je k dispozícii</translation>
    </message>
    <message>
        <source>pin_ok</source>
        <translation>PIN v poriadku</translation>
    </message>
    <message>
        <source>pin_status_unknown</source>
        <translation>Stav PINu nie je známy</translation>
    </message>
    <message>
        <source>puk_count_low</source>
        <translation>Zadaný chybný PUK (aspoň raz)</translation>
    </message>
    <message>
        <source>puk_final_try</source>
        <translation>Zostáva posledný pokus na zadanie PUKu</translation>
    </message>
    <message>
        <source>puk_locked</source>
        <translation>PUK je zablokovaný</translation>
    </message>
    <message>
        <source>puk_not_initialized</source>
        <translation>PUK ešte nebol inicializovaný</translation>
    </message>
    <message>
        <source>puk_not_present</source>
        <translation>PUK nie je k dispozícii</translation>
    </message>
    <message>
        <source>puk_ok</source>
        <translation>PUK v poriadku</translation>
    </message>
    <message>
        <source>puk_status_unknown</source>
        <translation>Stav PUKu nie je známy</translation>
    </message>
    <message>
        <source>unavailable information</source>
        <translation>&lt;i&gt;informácia nie je k dispozícii&lt;/i&gt;</translation>
    </message>
    <message>
        <source>user_pin_count_low</source>
        <translation>Zadaný chybný PIN (aspoň raz)</translation>
    </message>
    <message>
        <source>user_pin_final_try</source>
        <translation>Zostáva posledný pokus na zadanie PINu</translation>
    </message>
    <message>
        <source>user_pin_locked</source>
        <translation>PIN pre zabezpečené úložisko je zablokovaný</translation>
    </message>
    <message>
        <source>user_pin_not_initialized</source>
        <translation>PIN pre zabezpečené úložisko ešte nebol inicializovaný</translation>
    </message>
    <message>
        <source>user_pin_not_present</source>
        <translation>&lt;i&gt;táto čipová karta nepodporuje zabezpečené úložisko&lt;/i&gt;</translation>
    </message>
    <message>
        <source>user_pin_ok</source>
        <translation>PIN v poriadku</translation>
    </message>
    <message>
        <source>user_pin_status_unknown</source>
        <translation>Stav PINu nie je známy</translation>
    </message>
</context>
<context>
    <name>CCertificate</name>
    <message>
        <source>Can only import X509 certificates</source>
        <translation>Importovať možno iba certifikáty X.509.</translation>
    </message>
    <message>
        <source>Certificate export</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>Certificate registration</source>
        <translation>Registrácia certifikátu do systému</translation>
    </message>
    <message>
        <source>Certificate succesfully exported to file</source>
        <translation>Certifikát bol úspešne exportovaný do súboru</translation>
    </message>
    <message>
        <source>Error in displaying certificate detail.</source>
        <translation>Chyba pri zobrazení detailu certifikátu.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba pri spracovaní certifikátu.</translation>
    </message>
    <message>
        <source>Export certificate</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Nepodarilo sa otvoriť súbor</translation>
    </message>
    <message>
        <source>Failed to write data to file</source>
        <translation>Nepodarilo sa zapísať dáta do súboru</translation>
    </message>
    <message>
        <source>File type is not supported.</source>
        <translation>Typ súboru nie je podporovaný.</translation>
    </message>
    <message>
        <source>Registration has been successfully completed.</source>
        <translation>Registrácia bola úspešne dokončená.</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>bitov</translation>
    </message>
    <message>
        <source>from</source>
        <translation>od</translation>
    </message>
    <message>
        <source>qualified_cert</source>
        <translation>kvalifikovaný certifikát</translation>
    </message>
    <message>
        <source>standard_cert</source>
        <translation>komerčný certifikát</translation>
    </message>
    <message>
        <source>to</source>
        <translation>do</translation>
    </message>
</context>
<context>
    <name>CContainer</name>
    <message>
        <source>Deleting Container</source>
        <translation>Mazanie kontajnera</translation>
    </message>
    <message>
        <source>new_key_pair</source>
        <translation>Nový pár kľúčov</translation>
    </message>
</context>
<context>
    <name>CDataFile</name>
    <message>
        <source>Cert request export</source>
        <translation>Export žiadosti o certifikát</translation>
    </message>
    <message>
        <source>Certificate request succesfully exported to file</source>
        <translation>Žiadosť o certifikát bola úspešne exportovaná do súboru</translation>
    </message>
    <message>
        <source>Personal repository file export</source>
        <translation>Export súboru z osobného úložiska</translation>
    </message>
    <message>
        <source>Personal repository file has been saved as</source>
        <translation>Súbor z osobného úložiska bol uložený ako</translation>
    </message>
    <message>
        <source>Secured personal repository file export</source>
        <translation>Export súboru zo zabezpečeného úložiska</translation>
    </message>
    <message>
        <source>Secured personal repository file has been saved as</source>
        <translation>Súbor zo zabezpečeného úložiska bol uložený ako</translation>
    </message>
    <message>
        <source>unavailable information</source>
        <translation>informácia nie je k dispozícii</translation>
    </message>
</context>
<context>
    <name>CKeyCertPair</name>
    <message>
        <source>TODO_keyCertPair_delete</source>
        <translation>Mazanie páru kľúčov</translation>
    </message>
    <message>
        <source>validity_expired</source>
        <translation>platnosť certifikátu vypršala</translation>
    </message>
    <message>
        <source>validity_invalidated</source>
        <translation>certifikát bol zneplatnený</translation>
    </message>
    <message>
        <source>validity_unknown</source>
        <translation>neznáma</translation>
    </message>
    <message>
        <source>validity_valid</source>
        <translation>platný</translation>
    </message>
</context>
<context>
    <name>CKeyPair</name>
    <message>
        <source>QC</source>
        <translation>KC</translation>
    </message>
    <message>
        <source>SC</source>
        <translation>CC</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>bitov</translation>
    </message>
    <message>
        <source>exchange_key</source>
        <translation>Šifrovací kľúč</translation>
    </message>
    <message>
        <source>key_generated</source>
        <translation>Kľúč bol vygenerovaný v čipovej karte</translation>
    </message>
    <message>
        <source>key_imported</source>
        <translation>Kľúč bol do čipovej karty importovaný</translation>
    </message>
    <message>
        <source>key_pair</source>
        <translation>pár kľúčov</translation>
    </message>
    <message>
        <source>qualified_signature_key</source>
        <translation>Kľúč pre kvalifikovaný elektronický podpis</translation>
    </message>
    <message>
        <source>signature_key</source>
        <translation>Podpisový kľúč</translation>
    </message>
</context>
<context>
    <name>CModel</name>
    <message>
        <source>CA certificate can be imported only from a .cmf or an .oxb file.</source>
        <translation>Certifikát CA možno importovať iba zo súboru .cmf alebo .oxb.</translation>
    </message>
    <message>
        <source>CA certificate cannot be imported into partner certificates.</source>
        <translation>Certifikát CA nemožno importovať medzi certifikáty partnerov.</translation>
    </message>
    <message>
        <source>CMF file verification failed.</source>
        <translation>Overenie súboru CMF zlyhalo.</translation>
    </message>
    <message>
        <source>Cannot find log file.</source>
        <translation>Súbor logu nebol nájdený.</translation>
    </message>
    <message>
        <source>Certificate import</source>
        <translation>Import certifikátu</translation>
    </message>
    <message>
        <source>Delete log file failed.</source>
        <translation>Súbor logu sa nepodarilo zmazať.</translation>
    </message>
    <message>
        <source>Delete log file success.</source>
        <translation>Súbor logu bol zmazaný.</translation>
    </message>
    <message>
        <source>Desired storage not supported</source>
        <translation>Požadované úložisko nie je podporované.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba pri spracovaní certifikátu.</translation>
    </message>
    <message>
        <source>Failed to import data from PFX file.</source>
        <translation>Nepodarilo sa importovať dáta zo súboru PFX.</translation>
    </message>
    <message>
        <source>Failed to import data from PKCS#8 file.</source>
        <translation>Nepodarilo sa importovať dáta zo súboru PKCS#8.</translation>
    </message>
    <message>
        <source>Failed to import the certificate.</source>
        <translation>Nepodarilo sa importovať certifikát.</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Nepodarilo sa otvoriť súbor</translation>
    </message>
    <message>
        <source>Failed to parse OXB file</source>
        <translation>Nepodarilo sa spracovať súbor OXB.</translation>
    </message>
    <message>
        <source>The PFX file asks for too much key derivation work and is not imported.</source>
        <translation>Súbor PFX požaduje príliš veľa práce pri odvodení kľúča, a preto sa neimportuje.</translation>
    </message>
    <message>
        <source>The key file asks for too much key derivation work and is not imported.</source>
        <translation>Súbor s kľúčom požaduje príliš veľa práce pri odvodení kľúča, a preto sa neimportuje.</translation>
    </message>
    <message>
        <source>Failed to parse the PFX file.</source>
        <translation>Nepodarilo sa spracovať súbor PFX.</translation>
    </message>
    <message>
        <source>Failed to parse the certificate from the PFX file.</source>
        <translation>Nepodarilo sa spracovať certifikát zo súboru PFX.</translation>
    </message>
    <message>
        <source>Failed to read file</source>
        <translation>Nepodarilo sa načítať dáta zo súboru</translation>
    </message>
    <message>
        <source>File type not supported.</source>
        <translation>Typ súboru nie je podporovaný.</translation>
    </message>
    <message>
        <source>Folder not found.</source>
        <translation>Priečinok nebol nájdený.</translation>
    </message>
    <message>
        <source>Folder opening failed.</source>
        <translation>Priečinok sa nepodarilo otvoriť.</translation>
    </message>
    <message>
        <source>Import of this personal certificate is not allowed. Issuer's certificate was not found.</source>
        <translation>Import tohto osobného certifikátu nie je povolený. Certifikát vydavateľa nebol nájdený.</translation>
    </message>
    <message>
        <source>Incorrect password.</source>
        <translation>Chybné heslo.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informácia</translation>
    </message>
    <message>
        <source>Key pair import</source>
        <translation>Import páru kľúčov</translation>
    </message>
    <message>
        <source>Key type is not supported.</source>
        <translation>Typ kľúča nie je podporovaný. Aplikácia podporuje iba kľúče RSA.</translation>
    </message>
    <message>
        <source>Log file opening failed.</source>
        <translation>Súbor logu sa nepodarilo otvoriť.</translation>
    </message>
    <message>
        <source>Magic number is invalid.</source>
        <translation>Identifikátor formátu je neplatný.</translation>
    </message>
    <message>
        <source>Maximum file size that can be stored is</source>
        <translation>Najväčšia veľkosť súboru, ktorý možno uložiť do osobného úložiska, je</translation>
    </message>
    <message>
        <source>Not enough free space to save the file.</source>
        <translation>Na karte nie je dosť voľného miesta na uloženie vybraného súboru.</translation>
    </message>
    <message>
        <source>OXB Signature verification failed for unknown reason. Code: </source>
        <translation>Overenie podpisu súboru OXB zlyhalo z neznámeho dôvodu. Kód: </translation>
    </message>
    <message>
        <source>OXB signature invalid</source>
        <translation>Podpis súboru OXB je neplatný.</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Dôvod</translation>
    </message>
    <message>
        <source>The signature of the CMF file is invalid.</source>
        <translation>Podpis súboru CMF je neplatný.</translation>
    </message>
    <message>
        <source>The specified certificate is already stored on the smart card.</source>
        <translation>Zadaný certifikát je už na čipovej karte uložený.</translation>
    </message>
    <message>
        <source>The specified certificate is not a CA certificate.</source>
        <translation>Zadaný certifikát nie je certifikát CA.</translation>
    </message>
    <message>
        <source>The specified certificate is not a personal certificate.</source>
        <translation>Zadaný certifikát nie je osobný certifikát.</translation>
    </message>
    <message>
        <source>The specified key pair is already stored on the smart card.</source>
        <translation>Zadaný pár kľúčov je už na čipovej karte uložený.</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Neznáma chyba.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Upozornenie</translation>
    </message>
    <message>
        <source>Wrong length of the signature.</source>
        <translation>Chybná dĺžka podpisu.</translation>
    </message>
    <message>
        <source>failed_to_open_file</source>
        <translation>Nepodarilo sa otvoriť súbor</translation>
    </message>
    <message>
        <source>failed_to_read_file</source>
        <translation>Nepodarilo sa načítať dáta zo súboru</translation>
    </message>
</context>
<context>
    <name>CPKIObject</name>
    <message>
        <source>information is not available</source>
        <translation>&lt;i&gt;informácia nie je k dispozícii&lt;/i&gt;</translation>
    </message>
</context>
<context>
    <name>CPersonalCert</name>
    <message>
        <source>Card doesn't support Windows logon.</source>
        <translation>Túto kartu nemožno použiť na prihlásenie do systému.</translation>
    </message>
    <message>
        <source>Certificate successfully set for Windows logon</source>
        <translation>Certifikát bol úspešne označený ako predvolený na prihlásenie do systému.</translation>
    </message>
    <message>
        <source>QC</source>
        <translation>KC</translation>
    </message>
    <message>
        <source>SC</source>
        <translation>CC</translation>
    </message>
    <message>
        <source>Set Windows logon certificate</source>
        <translation>Nastavenie predvoleného certifikátu</translation>
    </message>
</context>
<context>
    <name>CardManager</name>
    <message>
        <source>Card reader &quot;%1&quot; was not found.</source>
        <translation>Čítačka &quot;%1&quot; nebola nájdená.</translation>
    </message>
    <message>
        <source>Card reader not found</source>
        <translation>Čítačka kariet nebola nájdená</translation>
    </message>
    <message>
        <source>CardNotPresent_message_text.</source>
        <translation>V čítačke nie je vložená karta.</translation>
    </message>
    <message>
        <source>CardNotPresent_message_title</source>
        <translation>Nie je vložená karta</translation>
    </message>
    <message>
        <source>CardReaderDisconnected_message_text.</source>
        <translation>Čítačka kariet bola odpojená.</translation>
    </message>
    <message>
        <source>CardReaderDisconnected_message_title</source>
        <translation>Čítačka kariet odpojená</translation>
    </message>
    <message>
        <source>Failed to start diagnostic program. Error: </source>
        <translation>Nepodarilo sa spustiť diagnostickú aplikáciu. Chyba: </translation>
    </message>
    <message>
        <source>InitializeCard_question_text</source>
        <translation>Na karte dosiaľ nie je nastavený PIN alebo PUK, chcete ich teraz nastaviť?</translation>
    </message>
    <message>
        <source>InitializeCard_question_title</source>
        <translation>Inicializácia karty</translation>
    </message>
    <message>
        <source>NoReaderFound_message_text</source>
        <translation>Nepodarilo sa nájsť žiadnu čítačku kariet. Prosím skontrolujte či je správne pripojená a sú nainštalované patričné ovládače.</translation>
    </message>
    <message>
        <source>NoReaderFound_message_title</source>
        <translation>Čítačka kariet nenájdená</translation>
    </message>
    <message>
        <source>Unknown card reader</source>
        <translation>Neznáma čítačka kariet</translation>
    </message>
    <message>
        <source>UnsupportedCardPresent_message_text.</source>
        <translation>V čítačke je vložená nepodporovaná karta.</translation>
    </message>
    <message>
        <source>UnsupportedCardPresent_message_title</source>
        <translation>Karta nie je podporovaná</translation>
    </message>
    <message>
        <source>Waiting for the diagnostic application to finish</source>
        <translation>Čaká sa na dokončenie diagnostiky</translation>
    </message>
</context>
<context>
    <name>CommonDialog</name>
    <message>
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
</context>
<context>
    <name>PKCSWorker</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 nevyhovuje pravidlám pre %1</translation>
    </message>
    <message>
        <source>Card doesn't support protected personal repository.</source>
        <translation>Karta nepodporuje zabezpečené osobné úložisko.</translation>
    </message>
    <message>
        <source>Card initialization</source>
        <translation>Inicializácia karty</translation>
    </message>
    <message>
        <source>Card was initialized.</source>
        <translation>Karta bola inicializovaná.</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Zmena PINu</translation>
    </message>
    <message>
        <source>Change secure file storage PIN</source>
        <translation>Zmena PINu pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>Data downloading from the smart card</source>
        <translation>Načítavanie dát z čipovej karty</translation>
    </message>
    <message>
        <source>Delete cert request</source>
        <translation>Zmazanie žiadosti o certifikát</translation>
    </message>
    <message>
        <source>Delete certificate</source>
        <translation>Zmazanie certifikátu</translation>
    </message>
    <message>
        <source>Delete data file</source>
        <translation>Zmazanie súboru</translation>
    </message>
    <message>
        <source>Delete key pair</source>
        <translation>Zmazanie páru kľúčov</translation>
    </message>
    <message>
        <source>Deleting Certificate</source>
        <translation>Mazanie certifikátu</translation>
    </message>
    <message>
        <source>Deleting Key Pair</source>
        <translation>Mazanie páru kľúčov</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba pri spracovaní certifikátu.</translation>
    </message>
    <message>
        <source>Export cert request</source>
        <translation>Export žiadosti o certifikát</translation>
    </message>
    <message>
        <source>Export data file</source>
        <translation>Export súboru</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Nepodarilo sa otvoriť súbor.</translation>
    </message>
    <message>
        <source>ForcedPinChange</source>
        <translation>Vynútená zmena PINu</translation>
    </message>
    <message>
        <source>Import data file</source>
        <translation>Import súboru</translation>
    </message>
    <message>
        <source>Importing Certificate</source>
        <translation>Importovanie certifikátu</translation>
    </message>
    <message>
        <source>Importing Key Pair</source>
        <translation>Importovanie páru kľúčov</translation>
    </message>
    <message>
        <source>Init PIN for protected repository</source>
        <translation>Inicializácia PINu pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>No card chosen.</source>
        <translation>Nie je vybraná žiadna čipová karta.</translation>
    </message>
    <message>
        <source>Operation was canceled.</source>
        <translation>Operácia bola zrušená.</translation>
    </message>
    <message>
        <source>PIN for protected repository was initialized.</source>
        <translation>PIN pre zabezpečené úložisko bol inicializovaný.</translation>
    </message>
    <message>
        <source>PIN or PUK does not conform to policy</source>
        <translation>PIN alebo PUK nevyhovuje pravidlám</translation>
    </message>
    <message>
        <source>PIN was changed.</source>
        <translation>PIN bol zmenený.</translation>
    </message>
    <message>
        <source>PIN was unblocked.</source>
        <translation>PIN bol odblokovaný.</translation>
    </message>
    <message>
        <source>Policy requires PIN change</source>
        <translation>Pravidlá vyžadujú zmenu PINu</translation>
    </message>
    <message>
        <source>Secure file storage PIN was changed.</source>
        <translation>PIN pre zabezpečené úložisko bol zmenený.</translation>
    </message>
    <message>
        <source>Secure file storage PIN was unblocked.</source>
        <translation>PIN pre zabezpečené úložisko bol odblokovaný.</translation>
    </message>
    <message>
        <source>Unblock PIN</source>
        <translation>Odblokovanie PINu</translation>
    </message>
    <message>
        <source>Unlock secure file storage PIN</source>
        <translation>Odblokovanie PINu pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>Write to file failed</source>
        <translation>Nepodarilo sa zapísať súbor.</translation>
    </message>
    <message>
        <source>deleting certificate request</source>
        <translation>Mazanie žiadosti o certifikát</translation>
    </message>
    <message>
        <source>deleting container</source>
        <translation>Mazanie kontajnera</translation>
    </message>
    <message>
        <source>deleting data file</source>
        <translation>Odstraňovanie súboru</translation>
    </message>
    <message>
        <source>importing data file</source>
        <translation>Importovanie súboru</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Application is not initialized.</source>
        <translation>Aplikácia nie je inicializovaná.</translation>
    </message>
    <message>
        <source>Application was started with incorrect arguments.</source>
        <translation>Aplikácia bola spustená s chybnými parametrami.</translation>
    </message>
    <message>
        <source>Could not load the PKCS #11 library.</source>
        <translation>Knižnicu PKCS #11 sa nepodarilo načítať.</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Popis</translation>
    </message>
    <message>
        <source>Diagnostic</source>
        <translation>Diagnostika</translation>
    </message>
    <message>
        <source>Error number</source>
        <translation>Číslo chyby</translation>
    </message>
    <message>
        <source>Error while creating memory BIO from a buffer.</source>
        <translation>Chyba pri vytváraní pamäťového BIO z vyrovnávacej pamäte.</translation>
    </message>
    <message>
        <source>Error while finalizing message digest.</source>
        <translation>Chyba pri dokončení odtlačku správy.</translation>
    </message>
    <message>
        <source>Error while reading RSA public key from PEM.</source>
        <translation>Chyba pri čítaní verejného kľúča RSA z PEM.</translation>
    </message>
    <message>
        <source>Error while updating message digest.</source>
        <translation>Chyba pri výpočte odtlačku správy.</translation>
    </message>
    <message>
        <source>Function name</source>
        <translation>Názov funkcie</translation>
    </message>
    <message>
        <source>Function was invoked with an invalid argument.</source>
        <translation>Funkcia bola volaná s neplatným argumentom.</translation>
    </message>
    <message>
        <source>Hash must not be empty.</source>
        <translation>Odtlačok nesmie byť prázdny.</translation>
    </message>
    <message>
        <source>Incorrect PIN.</source>
        <translation>Zadaný chybný PIN.</translation>
    </message>
    <message>
        <source>Incorrect PUK.</source>
        <translation>Zadaný chybný PUK.</translation>
    </message>
    <message>
        <source>Incorrect Secure Storage PIN.</source>
        <translation>Zadaný chybný PIN pre zabezpečené úložisko.</translation>
    </message>
    <message>
        <source>Initialization failed</source>
        <translation>Inicializácia zlyhala</translation>
    </message>
    <message>
        <source>Internal error: attempted to read invalid future</source>
        <translation>Vnútorná chyba: pokus o čítanie neplatného výsledku</translation>
    </message>
    <message>
        <source>Internal error: multiply set promise</source>
        <translation>Vnútorná chyba: výsledok nastavený viackrát</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Správa</translation>
    </message>
    <message>
        <source>No card reader selected.</source>
        <translation>Nie je vybraná žiadna čítačka kariet.</translation>
    </message>
    <message>
        <source>Operation in the OpenSSL library failed.</source>
        <translation>Operácia v knižnici OpenSSL zlyhala.</translation>
    </message>
    <message>
        <source>PKCS #11 library error</source>
        <translation>Chyba v PKCS #11 knižnici</translation>
    </message>
    <message>
        <source>Parameter name</source>
        <translation>Názov parametra</translation>
    </message>
    <message>
        <source>SHA224 is not supported by this version of OpenSSL.</source>
        <translation>Táto verzia OpenSSL nepodporuje SHA224.</translation>
    </message>
    <message>
        <source>SHA256 is not supported by this version of OpenSSL.</source>
        <translation>Táto verzia OpenSSL nepodporuje SHA256.</translation>
    </message>
    <message>
        <source>SHA384 is not supported by this version of OpenSSL.</source>
        <translation>Táto verzia OpenSSL nepodporuje SHA384.</translation>
    </message>
    <message>
        <source>SHA512 is not supported by this version of OpenSSL.</source>
        <translation>Táto verzia OpenSSL nepodporuje SHA512.</translation>
    </message>
    <message>
        <source>The argument cannot be NULL</source>
        <translation>Argument nesmie byť NULL</translation>
    </message>
    <message>
        <source>The argument does not contain a valid OpenSSL key.</source>
        <translation>Argument neobsahuje platný kľúč OpenSSL.</translation>
    </message>
    <message>
        <source>The argument does not identify any valid hash algorithm.</source>
        <translation>Argument neurčuje žiadny platný hašovací algoritmus.</translation>
    </message>
    <message>
        <source>The signature length must not be 0.</source>
        <translation>Dĺžka podpisu nesmie byť 0.</translation>
    </message>
</context>
<context>
    <name>QelAuditLogWindow</name>
    <message>
        <source>audit_log_content</source>
        <translation>Auditný záznam karty</translation>
    </message>
    <message>
        <source>close</source>
        <translation>ZAVRIEŤ</translation>
    </message>
    <message>
        <source>copy_to_clipboard</source>
        <translation>SKOPÍROVAŤ DO SCHRÁNKY</translation>
    </message>
</context>
<context>
    <name>QelAuthCertView</name>
    <message>
        <source>Certificate in DER</source>
        <translation>Certifikát v DER</translation>
    </message>
    <message>
        <source>Certificate in PEM</source>
        <translation>Certifikát v PEM</translation>
    </message>
    <message>
        <source>addToTrusted_dialog_text</source>
        <translation>Naozaj chcete pridať tento certifikát medzi dôveryhodné certifikáty?</translation>
    </message>
    <message>
        <source>addToTrusted_dialog_title</source>
        <translation>Pridať medzi dôveryhodné</translation>
    </message>
    <message>
        <source>add_to_trusted</source>
        <translation>PRIDAŤ MEDZI DÔVERYHODNÉ</translation>
    </message>
    <message>
        <source>add_to_trusted_button_statusBar_hover</source>
        <translation>Pridať certifikát medzi dôveryhodné certifikáty systému</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>auth_cert_import</source>
        <translation>IMPORTOVAŤ CERTIFIKÁT</translation>
    </message>
    <message>
        <source>auth_cert_import_button_statusBar_hover</source>
        <translation>Importovať certifikát certifikačnej autority na kartu</translation>
    </message>
    <message>
        <source>certificate</source>
        <translation>Certifikát</translation>
    </message>
    <message>
        <source>certificate_type</source>
        <translation>typ certifikátu</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>ZMAZAŤ</translation>
    </message>
    <message>
        <source>delete_authCert_dialog_text</source>
        <translation>Naozaj chcete zmazať tento certifikát certifikačnej autority?</translation>
    </message>
    <message>
        <source>delete_authCert_dialog_title</source>
        <translation>Zmazať certifikát</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Zmazať certifikát z karty</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Zobraziť detail certifikátu</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAŤ</translation>
    </message>
    <message>
        <source>export_authCert_dialog_title</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložiť certifikát do súboru</translation>
    </message>
    <message>
        <source>import_authCert_dialog_title</source>
        <translation>Import certifikátu certifikačnej autority</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>vydané pre</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>vydavateľ</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>typ kľúča</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>sériové číslo</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>platnosť</translation>
    </message>
</context>
<context>
    <name>QelCardInfoView</name>
    <message>
        <source>card_app_version</source>
        <translation>verzia aplikácie</translation>
    </message>
    <message>
        <source>card_holder</source>
        <translation>držiteľ karty</translation>
    </message>
    <message>
        <source>card_holder_company</source>
        <translation>organizácia držiteľa</translation>
    </message>
    <message>
        <source>card_issue_date</source>
        <translation>dátum vydania</translation>
    </message>
    <message>
        <source>card_number</source>
        <translation>číslo karty</translation>
    </message>
    <message>
        <source>card_type</source>
        <translation>typ karty</translation>
    </message>
    <message>
        <source>change_pin</source>
        <translation>ZMENIŤ PIN</translation>
    </message>
    <message>
        <source>change_pin_button_statusBar_hover</source>
        <translation>Zmeniť PIN karty</translation>
    </message>
    <message>
        <source>choose_reader</source>
        <translation>VYBRAŤ ČÍTAČKU</translation>
    </message>
    <message>
        <source>choose_reader_button_statusBar_hover</source>
        <translation>Vybrať inú čítačku kariet</translation>
    </message>
    <message>
        <source>free_card_capacity</source>
        <translation>voľná kapacita</translation>
    </message>
    <message>
        <source>free_containers</source>
        <translation>voľné kontajnery kľúčov</translation>
    </message>
    <message>
        <source>pin</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>puk</source>
        <translation>PUK</translation>
    </message>
    <message>
        <source>reader</source>
        <translation>čítačka</translation>
    </message>
    <message>
        <source>reload_card</source>
        <translation>NAČÍTAŤ KARTU ZNOVA</translation>
    </message>
    <message>
        <source>reload_card_button_statusBar_hover</source>
        <translation>Znova načítať obsah karty</translation>
    </message>
    <message>
        <source>show_audit_log</source>
        <translation>AUDITNÝ ZÁZNAM</translation>
    </message>
    <message>
        <source>show_audit_log_button_statusBar_hover</source>
        <translation>Zobraziť auditný záznam karty</translation>
    </message>
    <message>
        <source>unblock_pin</source>
        <translation>ODBLOKOVAŤ PIN</translation>
    </message>
    <message>
        <source>unblock_pin_button_statusBar_hover</source>
        <translation>Odblokovať PIN pomocou PUK</translation>
    </message>
    <message>
        <source>user_pin</source>
        <translation>PIN pre zabezpečené úložisko</translation>
    </message>
</context>
<context>
    <name>QelCertDelConfirm</name>
    <message>
        <source>NO</source>
        <translation>NIE</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>ÁNO</translation>
    </message>
    <message>
        <source>certDelConfirm_title</source>
        <translation>Potvrdenie odstránenia</translation>
    </message>
    <message>
        <source>certDel_question_certAndKey</source>
        <translation>Naozaj chcete odstrániť kľúč a jeho certifikát?</translation>
    </message>
    <message>
        <source>certDel_question_certOnly</source>
        <translation>Naozaj chcete odstrániť certifikát?</translation>
    </message>
    <message>
        <source>certDel_question_key</source>
        <translation>Naozaj chcete odstrániť kľúč?</translation>
    </message>
    <message>
        <source>certDel_warning_certAndKey</source>
        <translation>&lt;b&gt;Upozornenie:&lt;/b&gt; kľúč aj certifikát budú z karty natrvalo odstránené.&lt;br&gt;Dokumenty nimi podpísané zostávajú platné.</translation>
    </message>
    <message>
        <source>certDel_warning_certOnly</source>
        <translation>&lt;b&gt;Upozornenie:&lt;/b&gt; certifikát bude z karty natrvalo odstránený.&lt;br&gt;Kľúč na karte zostane.</translation>
    </message>
    <message>
        <source>certDel_warning_key</source>
        <translation>&lt;b&gt;Upozornenie:&lt;/b&gt; kľúč bude z karty natrvalo odstránený.</translation>
    </message>
    <message>
        <source>certValidityCurrent</source>
        <translation>aktuálny stav certifikátu</translation>
    </message>
    <message>
        <source>cert_for</source>
        <translation>certifikát pre</translation>
    </message>
    <message>
        <source>cert_not_available</source>
        <translation>certifikát nie je k dispozícii</translation>
    </message>
    <message>
        <source>cert_sn</source>
        <translation>sériové číslo certifikátu</translation>
    </message>
    <message>
        <source>cert_validity_period</source>
        <translation>doba platnosti</translation>
    </message>
    <message>
        <source>containerCreationTime</source>
        <translation>kľúč vytvorený</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>kontajner kľúča</translation>
    </message>
</context>
<context>
    <name>QelCertDelList</name>
    <message>
        <source>certDel_deleteCert</source>
        <translation>ODSTRÁNIŤ CERTIFIKÁT</translation>
    </message>
    <message>
        <source>certDel_deletePair</source>
        <translation>ODSTRÁNIŤ KĽÚČ</translation>
    </message>
    <message>
        <source>certDel_recommended</source>
        <translation>odporúčané na odstránenie</translation>
    </message>
    <message>
        <source>certValidityCurrent</source>
        <translation>aktuálny stav certifikátu</translation>
    </message>
    <message>
        <source>cert_for</source>
        <translation>certifikát pre</translation>
    </message>
    <message>
        <source>cert_not_available</source>
        <translation>certifikát nie je k dispozícii</translation>
    </message>
    <message>
        <source>cert_sn</source>
        <translation>sériové číslo certifikátu</translation>
    </message>
    <message>
        <source>cert_validity_period</source>
        <translation>doba platnosti</translation>
    </message>
    <message>
        <source>containerCreationTime</source>
        <translation>kľúč vytvorený</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>kontajner kľúča</translation>
    </message>
    <message>
        <source>qualified_signature_key</source>
        <translation>kľúč pre kvalifikovaný elektronický podpis</translation>
    </message>
</context>
<context>
    <name>QelCertDelSelect</name>
    <message>
        <source>STORNO</source>
        <translation>STORNO</translation>
    </message>
    <message>
        <source>card_number</source>
        <translation>číslo karty</translation>
    </message>
    <message>
        <source>certDelSelect_title</source>
        <translation>Sprievodca odstránením kľúča a certifikátu</translation>
    </message>
    <message>
        <source>certDel_containers_not_recommended_to_delete</source>
        <translation>Kľúče, ktoré neodporúčame odstrániť</translation>
    </message>
    <message>
        <source>certDel_containers_not_recommended_to_delete_warning</source>
        <translation>&lt;b&gt;Upozornenie:&lt;/b&gt; tieto kľúče sa stále používajú.</translation>
    </message>
    <message>
        <source>certDel_containers_recommended_to_delete</source>
        <translation>Kľúče odporúčané na odstránenie</translation>
    </message>
    <message>
        <source>freeEsignRsa2kSlots</source>
        <translation>voľné miesta pre kľúče RSA 2048</translation>
    </message>
    <message>
        <source>freeEsignRsa4kSlots</source>
        <translation>voľné miesta pre kľúče RSA 4096</translation>
    </message>
    <message>
        <source>reader</source>
        <translation>čítačka</translation>
    </message>
    <message>
        <source>switch_to_RSA_2k</source>
        <translation>ZOBRAZIŤ KĽÚČE RSA 2048</translation>
    </message>
    <message>
        <source>switch_to_RSA_4k</source>
        <translation>ZOBRAZIŤ KĽÚČE RSA 4096</translation>
    </message>
</context>
<context>
    <name>QelDataFileView</name>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>creation_date</source>
        <translation>dátum vytvorenia</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>ZMAZAŤ</translation>
    </message>
    <message>
        <source>delete_dataFile_dialog_text</source>
        <translation>Naozaj chcete zmazať tento súbor?</translation>
    </message>
    <message>
        <source>delete_dataFile_dialog_title</source>
        <translation>Zmazať súbor</translation>
    </message>
    <message>
        <source>delete_file_button_statusBar_hover</source>
        <translation>Zmazať súbor z karty</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAŤ</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložiť súbor z karty do počítača</translation>
    </message>
    <message>
        <source>export_dataFile_dialog_title</source>
        <translation>Export súboru</translation>
    </message>
    <message>
        <source>file_length</source>
        <translation>veľkosť súboru</translation>
    </message>
    <message>
        <source>file_name</source>
        <translation>názov súboru</translation>
    </message>
</context>
<context>
    <name>QelDialogAbout</name>
    <message>
        <source>CopyrightQel</source>
        <translation>Copyright © Qel a.s. Všetky práva vyhradené.</translation>
    </message>
    <message>
        <source>FlatIcons</source>
        <translation>Ikony vytvoril Freepik z www.flaticon.com</translation>
    </message>
    <message>
        <source>NameOfApplication</source>
        <translation>Tarnel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Verzia</translation>
    </message>
    <message>
        <source>aboutDialog_title</source>
        <translation>O aplikácii</translation>
    </message>
</context>
<context>
    <name>QelDialogChooseFile</name>
    <message>
        <source>fileDialog_title</source>
        <translation>Vyberte súbor</translation>
    </message>
</context>
<context>
    <name>QelDialogChooseReader</name>
    <message>
        <source>Storno</source>
        <translation>Storno</translation>
    </message>
    <message>
        <source>chooseReaderDialog_title</source>
        <translation>Vyberte čítačku kariet</translation>
    </message>
</context>
<context>
    <name>QelDialogPassword</name>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
    <message>
        <source>passwordDialog_label</source>
        <translation>Zadajte heslo chrániace súkromný kľúč</translation>
    </message>
    <message>
        <source>passwordDialog_title</source>
        <translation>Zadajte heslo</translation>
    </message>
</context>
<context>
    <name>QelDialogSettings</name>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Confirm use of cached PIN</source>
        <translation>potvrdzovať použitie zapamätaného PINu</translation>
    </message>
    <message>
        <source>EnableLogging</source>
        <translation>povoliť logovanie</translation>
    </message>
    <message>
        <source>EnableUpdate</source>
        <translation>povoliť aktualizácie programu</translation>
    </message>
    <message>
        <source>LOG</source>
        <translation>LOG</translation>
    </message>
    <message>
        <source>LogDeleteBtn</source>
        <translation>ZMAZAŤ LOG</translation>
    </message>
    <message>
        <source>LogFilePath</source>
        <translation>súbor logu</translation>
    </message>
    <message>
        <source>LogOpenDirBtn</source>
        <translation>OTVORIŤ PRIEČINOK</translation>
    </message>
    <message>
        <source>LogShowBtn</source>
        <translation>ZOBRAZIŤ LOG</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>bežný</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>PIN CACHE</source>
        <translation>PAMÄŤ PINU</translation>
    </message>
    <message>
        <source>Remember checked by default</source>
        <translation>„zapamätať PIN“ zaškrtnuté vopred</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>AKTUALIZÁCIA</translation>
    </message>
    <message>
        <source>UseLargeVirtualKeyboard</source>
        <translation>veľká virtuálna klávesnica</translation>
    </message>
    <message>
        <source>UseRandomButtonPlacement</source>
        <translation>náhodné poradie klávesov</translation>
    </message>
    <message>
        <source>UseVirtualKeyboard</source>
        <translation>virtuálna klávesnica na zadanie PINu</translation>
    </message>
    <message>
        <source>Validity period</source>
        <translation>doba platnosti PINu (v minútach)</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>choose_log_path_dialog_title</source>
        <translation>Vyberte súbor logu</translation>
    </message>
    <message>
        <source>eSign</source>
        <translation>eSign</translation>
    </message>
    <message>
        <source>settingsDialog_title</source>
        <translation>Nastavenia</translation>
    </message>
</context>
<context>
    <name>QelDialogWindow</name>
    <message>
        <source>NO</source>
        <translation>NIE</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>ÁNO</translation>
    </message>
</context>
<context>
    <name>QelEmptyView</name>
    <message>
        <source>no_object_selected</source>
        <translation>Nie je vybraný žiadny objekt</translation>
    </message>
</context>
<context>
    <name>QelLanguageToggle</name>
    <message>
        <source>switch_to_czech</source>
        <translation>Prepnúť do češtiny</translation>
    </message>
    <message>
        <source>switch_to_english</source>
        <translation>Prepnúť do angličtiny</translation>
    </message>
    <message>
        <source>switch_to_slovak</source>
        <translation>Prepnúť do slovenčiny</translation>
    </message>
</context>
<context>
    <name>QelLeftColumnToggle</name>
    <message>
        <source>card_info</source>
        <translation>Informácie o karte</translation>
    </message>
    <message>
        <source>card_info_selected_statusbar_text</source>
        <translation>Informácie o karte vo vybranej čítačke</translation>
    </message>
    <message>
        <source>cert_autorities_certs</source>
        <translation>Certifikačné autority</translation>
    </message>
    <message>
        <source>cert_autorities_certs_selected_statusbar_text</source>
        <translation>Certifikáty certifikačných autorít uložené na karte</translation>
    </message>
    <message>
        <source>partner_certs</source>
        <translation>Certifikáty partnerov</translation>
    </message>
    <message>
        <source>partner_certs_selected_statusbar_text</source>
        <translation>Certifikáty partnerov uložené na karte</translation>
    </message>
    <message>
        <source>personal_certs</source>
        <translation>Osobné certifikáty</translation>
    </message>
    <message>
        <source>personal_certs_selected_statusbar_text</source>
        <translation>Osobné certifikáty a kľúče uložené na karte</translation>
    </message>
    <message>
        <source>pkcs_files</source>
        <translation>Osobné úložisko</translation>
    </message>
    <message>
        <source>pkcs_files_selected_statusbar_text</source>
        <translation>Súbory osobného úložiska karty</translation>
    </message>
    <message>
        <source>secure_files</source>
        <translation>Zabezpečené úložisko</translation>
    </message>
    <message>
        <source>secure_files_selected_statusbar_text</source>
        <translation>Súbory zabezpečeného úložiska karty</translation>
    </message>
</context>
<context>
    <name>QelLogEnabledWarningWindow</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>logEnabledWarningWindow_question</source>
        <translation>Aby sa logovanie zaplo, je nutné aplikáciu reštartovať.</translation>
    </message>
    <message>
        <source>logEnabledWarningWindow_title</source>
        <translation>Logovanie</translation>
    </message>
</context>
<context>
    <name>QelMenuBarWin</name>
    <message>
        <source>ApplicationTitle</source>
        <translation>Tarnel</translation>
    </message>
    <message>
        <source>about_application</source>
        <translation>O aplikácii</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Zavrieť</translation>
    </message>
    <message>
        <source>diagnostic_label</source>
        <translation>Diagnostika</translation>
    </message>
    <message>
        <source>settings_label</source>
        <translation>Nastavenia</translation>
    </message>
</context>
<context>
    <name>QelMessage</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>QelPINChange</name>
    <message>
        <source>OldPin</source>
        <translation>súčasný PIN</translation>
    </message>
    <message>
        <source>QelChangePinDialog_title</source>
        <translation>Zmena PINu</translation>
    </message>
    <message>
        <source>QelSafeStorageChangePinDialog_title</source>
        <translation>Zmena PINu pre zabezpečené úložisko</translation>
    </message>
</context>
<context>
    <name>QelPINInitialize</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 nevyhovuje pravidlám pre %1</translation>
    </message>
    <message>
        <source>EnterPin</source>
        <translation>zvoľte si PIN</translation>
    </message>
    <message>
        <source>EnterPinAgain</source>
        <translation>PIN znova</translation>
    </message>
    <message>
        <source>EnterPuk</source>
        <translation>zvoľte si PUK</translation>
    </message>
    <message>
        <source>EnterPukAgain</source>
        <translation>PUK znova</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN has to be from %1 to %2 figures long.</source>
        <translation>PIN musí mať %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>PUK has to be from %1 to %2 figures long.</source>
        <translation>PUK musí mať %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>PinsNotEqual</source>
        <translation>Zadané PINy nie sú rovnaké!</translation>
    </message>
    <message>
        <source>PuksNotEqual</source>
        <translation>Zadané PUKy nie sú rovnaké!</translation>
    </message>
    <message>
        <source>QelInitPinAndPukDialog_title</source>
        <translation>Inicializácia PIN/PUK</translation>
    </message>
    <message>
        <source>QelInitPinDialog_title</source>
        <translation>Inicializácia PINu</translation>
    </message>
    <message>
        <source>QelSafeStorageInitPinDialog_title</source>
        <translation>Inicializácia PINu pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
</context>
<context>
    <name>QelPINLogin</name>
    <message>
        <source>EnterPin</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>QelPinDialog_title</source>
        <translation>Zadajte PIN</translation>
    </message>
    <message>
        <source>QelSafeStoragePinDialog_title</source>
        <translation>Zadajte PIN pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>QelUnblockPinDialog_title</source>
        <translation>Odblokovanie PINu</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
</context>
<context>
    <name>QelPINPadWindow</name>
    <message>
        <source>PINPadChangePin_text</source>
        <translation>Na klávesnici čítačky zadajte súčasný PIN a potom dvakrát nový PIN.</translation>
    </message>
    <message>
        <source>PINPadChangePin_title</source>
        <translation>Zmena PINu</translation>
    </message>
    <message>
        <source>PINPadInitPin_text</source>
        <translation>Na klávesnici čítačky dvakrát zadajte nový PIN.</translation>
    </message>
    <message>
        <source>PINPadInitPin_title</source>
        <translation>Inicializácia PINu</translation>
    </message>
    <message>
        <source>PINPadInitPuk_text</source>
        <translation>Na klávesnici čítačky dvakrát zadajte nový PUK.</translation>
    </message>
    <message>
        <source>PINPadInitPuk_title</source>
        <translation>Inicializácia PUKu</translation>
    </message>
    <message>
        <source>PINPadInitSecureStoragePin_text</source>
        <translation>Na klávesnici čítačky dvakrát zadajte nový PIN pre zabezpečené úložisko.</translation>
    </message>
    <message>
        <source>PINPadInitSecureStoragePin_title</source>
        <translation>Inicializácia PINu pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>PINPadLoginPUK_text</source>
        <translation>Zadajte PUK na klávesnici čítačky.</translation>
    </message>
    <message>
        <source>PINPadLoginPUK_title</source>
        <translation>Zadajte PUK</translation>
    </message>
    <message>
        <source>PINPadLoginSecureStorage_text</source>
        <translation>Zadajte PIN pre zabezpečené úložisko na klávesnici čítačky.</translation>
    </message>
    <message>
        <source>PINPadLoginSecureStorage_title</source>
        <translation>Zadajte PIN pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>PINPadLogin_text</source>
        <translation>Zadajte PIN na klávesnici čítačky.</translation>
    </message>
    <message>
        <source>PINPadLogin_title</source>
        <translation>Zadajte PIN</translation>
    </message>
    <message>
        <source>PINPadUnlockPin_text</source>
        <translation>Na klávesnici čítačky zadajte PUK a potom dvakrát nový PIN.</translation>
    </message>
    <message>
        <source>PINPadUnlockPin_title</source>
        <translation>Odblokovanie PINu</translation>
    </message>
    <message>
        <source>QelPinDialog_title</source>
        <translation>Zadajte PIN</translation>
    </message>
</context>
<context>
    <name>QelPINUnlock</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 nevyhovuje pravidlám pre %1</translation>
    </message>
    <message>
        <source>%3 has to be from %1 to %2 figures long.</source>
        <translation>%3 musí mať %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>EnterFirstPin</source>
        <translation>PUK</translation>
    </message>
    <message>
        <source>EnterNewPin</source>
        <translation>nový PIN</translation>
    </message>
    <message>
        <source>EnterNewPinAgain</source>
        <translation>nový PIN znova</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN has to be from %1 to %2 figures long.</source>
        <translation>PIN musí mať %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>PinsNotEqual</source>
        <translation>Zadané nové PINy nie sú rovnaké!</translation>
    </message>
    <message>
        <source>QelSafeStorageUnblockPinDialog_title</source>
        <translation>Odblokovanie PINu pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>QelUnblockPinDialog_title</source>
        <translation>Odblokovanie PINu</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
</context>
<context>
    <name>QelPartnerCertView</name>
    <message>
        <source>Certificate in DER</source>
        <translation>Certifikát v DER</translation>
    </message>
    <message>
        <source>Certificate in PEM</source>
        <translation>Certifikát v PEM</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>brel_id</source>
        <translation>Brel ID</translation>
    </message>
    <message>
        <source>certificate</source>
        <translation>Certifikát</translation>
    </message>
    <message>
        <source>certificate_type</source>
        <translation>typ certifikátu</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>ZMAZAŤ</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Zmazať certifikát z karty</translation>
    </message>
    <message>
        <source>delete_partnerCert_dialog_text</source>
        <translation>Naozaj chcete zmazať tento certifikát partnera?</translation>
    </message>
    <message>
        <source>delete_partnerCert_dialog_title</source>
        <translation>Zmazať certifikát</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Zobraziť detail certifikátu</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAŤ</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložiť certifikát do súboru</translation>
    </message>
    <message>
        <source>export_partnerCert_dialog_title</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>import_cert_to_windows</source>
        <translation>REGISTROVAŤ DO SYSTÉMU</translation>
    </message>
    <message>
        <source>import_cert_to_windows_button_statusBar_hover</source>
        <translation>Registrovať certifikát do úložiska certifikátov systému</translation>
    </message>
    <message>
        <source>import_partnerCert_dialog_title</source>
        <translation>Import certifikátu partnera</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>vydané pre</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>vydavateľ</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>typ kľúča</translation>
    </message>
    <message>
        <source>partner_cert_import</source>
        <translation>IMPORTOVAŤ CERTIFIKÁT</translation>
    </message>
    <message>
        <source>partner_cert_import_button_statusBar_hover</source>
        <translation>Importovať certifikát partnera na kartu</translation>
    </message>
    <message>
        <source>qel_id</source>
        <translation>Qel ID</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>sériové číslo</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>platnosť</translation>
    </message>
</context>
<context>
    <name>QelPersonalCertView</name>
    <message>
        <source>Certificate Request</source>
        <translation>Žiadosť o certifikát</translation>
    </message>
    <message>
        <source>Certificate in DER</source>
        <translation>Certifikát v DER</translation>
    </message>
    <message>
        <source>Certificate in PEM</source>
        <translation>Certifikát v PEM</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>brel_id</source>
        <translation>Brel ID</translation>
    </message>
    <message>
        <source>certificate</source>
        <translation>Certifikát</translation>
    </message>
    <message>
        <source>certificate_type</source>
        <translation>typ certifikátu</translation>
    </message>
    <message>
        <source>containerCreationTime</source>
        <translation>kľúč vytvorený</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>kontajner kľúča</translation>
    </message>
    <message>
        <source>corresponding_cert_name</source>
        <translation>zodpovedajúci certifikát</translation>
    </message>
    <message>
        <source>create_certificate_application_button_label</source>
        <translation>VYTVORIŤ ŽIADOSŤ</translation>
    </message>
    <message>
        <source>create_certificate_request_button_statusBar_hover</source>
        <translation>Vytvoriť žiadosť o certifikát s novým kľúčom na karte</translation>
    </message>
    <message>
        <source>creation_date</source>
        <translation>dátum vytvorenia</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>ZMAZAŤ</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Zmazať certifikát z karty</translation>
    </message>
    <message>
        <source>delete_container</source>
        <translation>ZMAZAŤ KONTAJNER</translation>
    </message>
    <message>
        <source>delete_container_button_statusBar_hover</source>
        <translation>Zmazať kontajner kľúča aj s obsahom z karty</translation>
    </message>
    <message>
        <source>delete_container_dialog_text</source>
        <translation>Naozaj chcete zmazať tento kontajner kľúča aj s obsahom?</translation>
    </message>
    <message>
        <source>delete_container_dialog_title</source>
        <translation>Zmazať kontajner kľúča</translation>
    </message>
    <message>
        <source>delete_keyPair_button_statusBar_hover</source>
        <translation>Zmazať pár kľúčov z karty</translation>
    </message>
    <message>
        <source>delete_keyPair_dialog_text</source>
        <translation>Naozaj chcete zmazať tento pár kľúčov?</translation>
    </message>
    <message>
        <source>delete_keyPair_dialog_title</source>
        <translation>Zmazať pár kľúčov</translation>
    </message>
    <message>
        <source>delete_personalCert_dialog_text</source>
        <translation>Naozaj chcete zmazať tento osobný certifikát?</translation>
    </message>
    <message>
        <source>delete_personalCert_dialog_title</source>
        <translation>Zmazať certifikát</translation>
    </message>
    <message>
        <source>revocate</source>
        <translation>Zneplatniť</translation>
    </message>
    <message>
        <source>revocate_personalCert_dialog_text</source>
        <translation>Naozaj chcete zneplatniť tento osobný certifikát?</translation>
    </message>
    <message>
        <source>revocate_personalCert_dialog_title</source>
        <translation>Zneplatniť certifikát</translation>
    </message>
    <message>
        <source>delete_request_button_statusBar_hover</source>
        <translation>Zmazať žiadosť o certifikát z karty</translation>
    </message>
    <message>
        <source>delete_request_dialog_text</source>
        <translation>Naozaj chcete zmazať túto žiadosť o certifikát?</translation>
    </message>
    <message>
        <source>delete_request_dialog_title</source>
        <translation>Zmazať žiadosť o certifikát</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Zobraziť detail certifikátu</translation>
    </message>
    <message>
        <source>eSign wizard</source>
        <translation>SPRIEVODCA ODSTRÁNENÍM KĽÚČOV</translation>
    </message>
    <message>
        <source>eSign_wizard_button_statusBar_hover</source>
        <translation>Odstrániť kľúče a certifikáty, ktoré už nie sú potrebné</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAŤ</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložiť certifikát do súboru</translation>
    </message>
    <message>
        <source>export_personalCert_dialog_title</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>export_request_button_statusBar_hover</source>
        <translation>Uložiť žiadosť o certifikát do súboru</translation>
    </message>
    <message>
        <source>export_request_dialog_title</source>
        <translation>Export žiadosti o certifikát</translation>
    </message>
    <message>
        <source>false</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>import_cert</source>
        <translation>IMPORTOVAŤ CERTIFIKÁT</translation>
    </message>
    <message>
        <source>import_cert_to_windows</source>
        <translation>REGISTROVAŤ DO SYSTÉMU</translation>
    </message>
    <message>
        <source>import_cert_to_windows_button_statusBar_hover</source>
        <translation>Registrovať certifikát do úložiska certifikátov systému</translation>
    </message>
    <message>
        <source>import_key+pair</source>
        <translation>IMPORTOVAŤ PÁR KĽÚČOV</translation>
    </message>
    <message>
        <source>import_keyPair_dialog_title</source>
        <translation>Import páru kľúčov</translation>
    </message>
    <message>
        <source>import_keypair_button_statusBar_hover</source>
        <translation>Importovať pár kľúčov zo súboru na kartu</translation>
    </message>
    <message>
        <source>import_personalCert_dialog_title</source>
        <translation>Import osobného certifikátu</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>vydané pre</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>vydavateľ</translation>
    </message>
    <message>
        <source>keyPair</source>
        <translation>Pár kľúčov</translation>
    </message>
    <message>
        <source>key_origin</source>
        <translation>pôvod kľúča</translation>
    </message>
    <message>
        <source>key_purpose</source>
        <translation>účel kľúča</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>typ kľúča</translation>
    </message>
    <message>
        <source>personal_cert_import_button_statusBar_hover</source>
        <translation>Importovať osobný certifikát na kartu</translation>
    </message>
    <message>
        <source>qel_id</source>
        <translation>Qel ID</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>sériové číslo</translation>
    </message>
    <message>
        <source>set_winlogon_cert</source>
        <translation>NASTAVIŤ PRE PRIHLÁSENIE</translation>
    </message>
    <message>
        <source>set_winlogon_cert_button_statusBar_hover</source>
        <translation>Používať tento certifikát na prihlásenie do systému</translation>
    </message>
    <message>
        <source>true</source>
        <translation>áno</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>platnosť</translation>
    </message>
    <message>
        <source>win_logon_default</source>
        <translation>predvolený certifikát na prihlásenie</translation>
    </message>
</context>
<context>
    <name>QelPkcsFileView</name>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>dataFile_import_button_statusBar_hover</source>
        <translation>Importovať súbor do osobného úložiska karty</translation>
    </message>
    <message>
        <source>import_file</source>
        <translation>IMPORTOVAŤ SÚBOR</translation>
    </message>
    <message>
        <source>import_file_dialog_title</source>
        <translation>Import súboru</translation>
    </message>
</context>
<context>
    <name>QelRightColumn</name>
    <message>
        <source>auth_cert_detail</source>
        <translation>Certifikát certifikačnej autority</translation>
    </message>
    <message>
        <source>card_info_detail</source>
        <translation>Informácie o karte</translation>
    </message>
    <message>
        <source>container_detail</source>
        <translation>Kontajner kľúča</translation>
    </message>
    <message>
        <source>key_pair_detail</source>
        <translation>Pár kľúčov</translation>
    </message>
    <message>
        <source>partner_cert_detail</source>
        <translation>Certifikát partnera</translation>
    </message>
    <message>
        <source>personal_cert_detail</source>
        <translation>Osobný certifikát</translation>
    </message>
    <message>
        <source>pkcs_file_detail</source>
        <translation>Súbor osobného úložiska</translation>
    </message>
    <message>
        <source>request_detail</source>
        <translation>Žiadosť o certifikát</translation>
    </message>
    <message>
        <source>right_column_title</source>
        <translation>2. detail objektu</translation>
    </message>
    <message>
        <source>secure_file_detail</source>
        <translation>Súbor zabezpečeného úložiska</translation>
    </message>
</context>
<context>
    <name>QelSecureFileView</name>
    <message>
        <source>all_files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message>
        <source>change_userPin</source>
        <translation>ZMENIŤ PIN</translation>
    </message>
    <message>
        <source>change_userPin_button_statusBar_hover</source>
        <translation>Zmeniť PIN pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>dataFile_protected_import_button_statusBar_hover</source>
        <translation>Importovať súbor do zabezpečeného úložiska karty</translation>
    </message>
    <message>
        <source>import_protected_file</source>
        <translation>IMPORTOVAŤ SÚBOR</translation>
    </message>
    <message>
        <source>import_protected_file_dialog_title</source>
        <translation>Import súboru do zabezpečeného úložiska</translation>
    </message>
    <message>
        <source>init_userPin</source>
        <translation>INICIALIZOVAŤ PIN</translation>
    </message>
    <message>
        <source>init_userPin_button_statusBar_hover</source>
        <translation>Nastaviť PIN pre zabezpečené úložisko</translation>
    </message>
    <message>
        <source>unblock_userPin</source>
        <translation>ODBLOKOVAŤ PIN</translation>
    </message>
    <message>
        <source>unblock_userPin_button_statusBar_hover</source>
        <translation>Odblokovať PIN pre zabezpečené úložisko</translation>
    </message>
</context>
<context>
    <name>QelStatusBar</name>
    <message>
        <source>URL_QEL</source>
        <translation>https://www.qel.sk/</translation>
    </message>
    <message>
        <source>go_to_qel_web</source>
        <translation>Prejsť na webové stránky Qel</translation>
    </message>
</context>
<context>
    <name>QelTitleBarNoFrame</name>
    <message>
        <source>about_application</source>
        <translation>O aplikácii</translation>
    </message>
    <message>
        <source>diagnostic_label</source>
        <translation>DIAGNOSTIKA</translation>
    </message>
    <message>
        <source>open_settings</source>
        <translation>Otvoriť nastavenia aplikácie</translation>
    </message>
    <message>
        <source>run_diagnostic</source>
        <translation>Spustiť diagnostiku karty a čítačky</translation>
    </message>
    <message>
        <source>settings_label</source>
        <translation>NASTAVENIA</translation>
    </message>
</context>
<context>
    <name>QelTwoColumnView</name>
    <message>
        <source>left_column_title</source>
        <translation>1. vyberte objekt</translation>
    </message>
    <message>
        <source>right_column_title</source>
        <translation>2. detail objektu</translation>
    </message>
</context>
<context>
    <name>QelUpdateDialog</name>
    <message>
        <source>Aktualizovat</source>
        <translation>Aktualizovať</translation>
    </message>
    <message>
        <source>DownloadError</source>
        <translation>Nepodarilo sa stiahnúť súbor aktualizácie. Prosím opakujte neskôr.</translation>
    </message>
    <message>
        <source>NewVersion %1</source>
        <translation>K dispozícii je nová verzia aplikácie Tarnel %1.
Stlačte tlačidlo 'Aktualizovať' pre spustenie aktualizácie.</translation>
    </message>
    <message>
        <source>PleaseWait</source>
        <translation>Stahuje sa súbor pre aktualizáciu, prosím čakajte.</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Storno</translation>
    </message>
    <message>
        <source>updateDialog_title</source>
        <translation>Nová verzia aplikácie</translation>
    </message>
</context>
<context>
    <name>Worker</name>
    <message>
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
    <message>
        <source>Incorrect PIN.</source>
        <translation>Zadaný chybný PIN.</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Prihlásenie</translation>
    </message>
    <message>
        <source>Operation was canceled.</source>
        <translation>Operácia bola zrušená.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>ApplicationTitle</source>
        <translation>Tarnel</translation>
    </message>
    <message>
        <source>statusBar_text</source>
        <translation>Tarnel: správca karty</translation>
    </message>
</context>
<context>
    <name>main2</name>
    <message>
        <source>ApplicationTitle</source>
        <translation>Tarnel</translation>
    </message>
</context>
<context>
    <name>main_CertDelWizard</name>
    <message>
        <source>ApplicationTitle</source>
        <translation>Tarnel</translation>
    </message>
    <message>
        <source>Key removal wizard</source>
        <translation>Sprievodca odstránením kľúčov</translation>
    </message>
    <message>
        <source>The key was succesfully deleted</source>
        <translation>Kľúč bol úspešne zmazaný.</translation>
    </message>
</context>
</TS>
