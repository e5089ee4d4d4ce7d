<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>BusyIndicator</name>
    <message>
        <source>Operation in progress</source>
        <translation>Probíhá operace</translation>
    </message>
</context>
<context>
    <name>CAWorker</name>
    <message>
        <source>GetCert4CardUrl setting not set</source>
        <translation>Adresa pro vyhledání certifikátů online není nastavena.</translation>
    </message>
</context>
<context>
    <name>CAuthCert</name>
    <message>
        <source>Certificate successfully added to trusted.</source>
        <translation>Certifikát byl úspěšně přidán mezi důvěryhodné.</translation>
    </message>
    <message>
        <source>Error while adding certificate to trusted.</source>
        <translation>Chyba při přidávání certifikátu mezi důvěryhodné.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba při zpracování certifikátu.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informace</translation>
    </message>
</context>
<context>
    <name>CCardInfo</name>
    <message>
        <source>OK, remaining attempts: </source>
        <translation>OK, zbývající pokusy: </translation>
    </message>
    <message>
        <source>pin_count_low</source>
        <translation>Zadán chybný PIN (alespoň jednou)</translation>
    </message>
    <message>
        <source>pin_final_try</source>
        <translation>Zbývá poslední pokus pro zadání PINu</translation>
    </message>
    <message>
        <source>pin_locked</source>
        <translation>PIN je zablokován</translation>
    </message>
    <message>
        <source>pin_not_initialized</source>
        <translation>PIN dosud nebyl inicializován</translation>
    </message>
    <message>
        <source>pin_not_present</source>
        <translation>PIN není k dispozici</translation>
    </message>
    <message>
        <source>pin_ok</source>
        <translation>PIN v pořádku</translation>
    </message>
    <message>
        <source>pin_status_unknown</source>
        <translation>Stav PINu není znám</translation>
    </message>
    <message>
        <source>puk_count_low</source>
        <translation>Zadán chybný PUK (alespoň jednou)</translation>
    </message>
    <message>
        <source>puk_final_try</source>
        <translation>Zbývá poslední pokus pro zadání PUKu</translation>
    </message>
    <message>
        <source>puk_locked</source>
        <translation>PUK je zablokován</translation>
    </message>
    <message>
        <source>puk_not_initialized</source>
        <translation>PUK dosud nebyl inicializován</translation>
    </message>
    <message>
        <source>puk_not_present</source>
        <translation>PUK není k dispozici</translation>
    </message>
    <message>
        <source>puk_ok</source>
        <translation>PUK v pořádku</translation>
    </message>
    <message>
        <source>puk_status_unknown</source>
        <translation>Stav PUKu není znám</translation>
    </message>
    <message>
        <source>unavailable information</source>
        <translation>&lt;i&gt;informace není k dispozici&lt;/i&gt;</translation>
    </message>
    <message>
        <source>user_pin_count_low</source>
        <translation>Zadán chybný PIN (alespoň jednou)</translation>
    </message>
    <message>
        <source>user_pin_final_try</source>
        <translation>Zbývá poslední pokus pro zadání PINu</translation>
    </message>
    <message>
        <source>user_pin_locked</source>
        <translation>PIN pro zabezpečené úložiště je zablokován</translation>
    </message>
    <message>
        <source>user_pin_not_initialized</source>
        <translation>PIN pro zabezpečené úložiště dosud nebyl inicializován</translation>
    </message>
    <message>
        <source>user_pin_not_present</source>
        <translation>&lt;i&gt;tato čipová karta nepodporuje zabezpečené úložiště&lt;/i&gt;</translation>
    </message>
    <message>
        <source>user_pin_ok</source>
        <translation>PIN v pořádku</translation>
    </message>
    <message>
        <source>user_pin_status_unknown</source>
        <translation>Stav PINu není znám</translation>
    </message>
</context>
<context>
    <name>CCertificate</name>
    <message>
        <source>Can only import X509 certificates</source>
        <translation>Importovat lze pouze certifikáty X.509.</translation>
    </message>
    <message>
        <source>Certificate export</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>Certificate registration</source>
        <translation>Registrace certifikátu do systému</translation>
    </message>
    <message>
        <source>Certificate succesfully exported to file</source>
        <translation>Certifikát byl úspěšně exportován do souboru</translation>
    </message>
    <message>
        <source>Error in displaying certificate detail.</source>
        <translation>Chyba při zobrazení detailu certifikátu.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba při zpracování certifikátu.</translation>
    </message>
    <message>
        <source>Export certificate</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Nepodařilo se otevřít soubor</translation>
    </message>
    <message>
        <source>Failed to write data to file</source>
        <translation>Nepodařilo se zapsat data do souboru</translation>
    </message>
    <message>
        <source>File type is not supported.</source>
        <translation>Typ souboru není podporován.</translation>
    </message>
    <message>
        <source>Registration has been successfully completed.</source>
        <translation>Registrace byla úspěšně dokončena.</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>bitů</translation>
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
        <translation>komerční certifikát</translation>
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
        <translation>Mazání kontejneru</translation>
    </message>
    <message>
        <source>new_key_pair</source>
        <translation>Nový pár klíčů</translation>
    </message>
</context>
<context>
    <name>CDataFile</name>
    <message>
        <source>Cert request export</source>
        <translation>Export žádosti o certifikát</translation>
    </message>
    <message>
        <source>Certificate request succesfully exported to file</source>
        <translation>Žádost o certifikát byla úspěšně exportována do souboru</translation>
    </message>
    <message>
        <source>Personal repository file export</source>
        <translation>Export souboru z osobního úložiště</translation>
    </message>
    <message>
        <source>Personal repository file has been saved as</source>
        <translation>Soubor z osobního úložiště byl uložen jako</translation>
    </message>
    <message>
        <source>Secured personal repository file export</source>
        <translation>Export souboru ze zabezpečeného úložiště</translation>
    </message>
    <message>
        <source>Secured personal repository file has been saved as</source>
        <translation>Soubor ze zabezpečeného úložiště byl uložen jako</translation>
    </message>
    <message>
        <source>unavailable information</source>
        <translation>informace není k dispozici</translation>
    </message>
</context>
<context>
    <name>CKeyCertPair</name>
    <message>
        <source>TODO_keyCertPair_delete</source>
        <translation>Mazání páru klíčů</translation>
    </message>
    <message>
        <source>validity_expired</source>
        <translation>platnost certifikátu vypršela</translation>
    </message>
    <message>
        <source>validity_invalidated</source>
        <translation>certifikát byl zneplatněn</translation>
    </message>
    <message>
        <source>validity_unknown</source>
        <translation>neznámá</translation>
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
        <translation>bitů</translation>
    </message>
    <message>
        <source>exchange_key</source>
        <translation>Šifrovací klíč</translation>
    </message>
    <message>
        <source>key_generated</source>
        <translation>Klíč byl vygenerován v čipové kartě</translation>
    </message>
    <message>
        <source>key_imported</source>
        <translation>Klíč byl do čipové karty importován</translation>
    </message>
    <message>
        <source>key_pair</source>
        <translation>pár klíčů</translation>
    </message>
    <message>
        <source>qualified_signature_key</source>
        <translation>Klíč pro kvalifikovaný elektronický podpis</translation>
    </message>
    <message>
        <source>signature_key</source>
        <translation>Podpisový klíč</translation>
    </message>
</context>
<context>
    <name>CModel</name>
    <message>
        <source>CA certificate can be imported only from a .cmf or an .oxb file.</source>
        <translation>Certifikát CA lze importovat pouze ze souboru .cmf nebo .oxb.</translation>
    </message>
    <message>
        <source>CA certificate cannot be imported into partner certificates.</source>
        <translation>Certifikát CA nelze importovat mezi certifikáty partnerů.</translation>
    </message>
    <message>
        <source>CMF file verification failed.</source>
        <translation>Ověření souboru CMF selhalo.</translation>
    </message>
    <message>
        <source>Cannot find log file.</source>
        <translation>Soubor logu nebyl nalezen.</translation>
    </message>
    <message>
        <source>Certificate import</source>
        <translation>Import certifikátu</translation>
    </message>
    <message>
        <source>Delete log file failed.</source>
        <translation>Soubor logu se nepodařilo smazat.</translation>
    </message>
    <message>
        <source>Delete log file success.</source>
        <translation>Soubor logu byl smazán.</translation>
    </message>
    <message>
        <source>Desired storage not supported</source>
        <translation>Požadované úložiště není podporováno.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba při zpracování certifikátu.</translation>
    </message>
    <message>
        <source>Failed to import data from PFX file.</source>
        <translation>Nepodařilo se importovat data ze souboru PFX.</translation>
    </message>
    <message>
        <source>Failed to import data from PKCS#8 file.</source>
        <translation>Nepodařilo se importovat data ze souboru PKCS#8.</translation>
    </message>
    <message>
        <source>Failed to import the certificate.</source>
        <translation>Nepodařilo se importovat certifikát.</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Nepodařilo se otevřít soubor</translation>
    </message>
    <message>
        <source>Failed to parse OXB file</source>
        <translation>Nepodařilo se zpracovat soubor OXB.</translation>
    </message>
    <message>
        <source>The PFX file asks for too much key derivation work and is not imported.</source>
        <translation>Soubor PFX požaduje příliš mnoho práce při odvození klíče, a proto se neimportuje.</translation>
    </message>
    <message>
        <source>The key file asks for too much key derivation work and is not imported.</source>
        <translation>Soubor s klíčem požaduje příliš mnoho práce při odvození klíče, a proto se neimportuje.</translation>
    </message>
    <message>
        <source>Failed to parse the PFX file.</source>
        <translation>Nepodařilo se zpracovat soubor PFX.</translation>
    </message>
    <message>
        <source>Failed to parse the certificate from the PFX file.</source>
        <translation>Nepodařilo se zpracovat certifikát ze souboru PFX.</translation>
    </message>
    <message>
        <source>Failed to read file</source>
        <translation>Nepodařilo se načíst data ze souboru</translation>
    </message>
    <message>
        <source>File type not supported.</source>
        <translation>Typ souboru není podporován.</translation>
    </message>
    <message>
        <source>Folder not found.</source>
        <translation>Složka nebyla nalezena.</translation>
    </message>
    <message>
        <source>Folder opening failed.</source>
        <translation>Složku se nepodařilo otevřít.</translation>
    </message>
    <message>
        <source>Import of this personal certificate is not allowed. Issuer's certificate was not found.</source>
        <translation>Import tohoto osobního certifikátu není povolen. Certifikát vydavatele nebyl nalezen.</translation>
    </message>
    <message>
        <source>Incorrect password.</source>
        <translation>Chybné heslo.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informace</translation>
    </message>
    <message>
        <source>Key pair import</source>
        <translation>Import páru klíčů</translation>
    </message>
    <message>
        <source>Key type is not supported.</source>
        <translation>Typ klíče není podporován. Aplikace podporuje pouze klíče RSA.</translation>
    </message>
    <message>
        <source>Log file opening failed.</source>
        <translation>Soubor logu se nepodařilo otevřít.</translation>
    </message>
    <message>
        <source>Magic number is invalid.</source>
        <translation>Identifikátor formátu je neplatný.</translation>
    </message>
    <message>
        <source>Maximum file size that can be stored is</source>
        <translation>Největší velikost souboru, který lze uložit do osobního úložiště, je</translation>
    </message>
    <message>
        <source>Not enough free space to save the file.</source>
        <translation>Na kartě není dost volného místa pro uložení vybraného souboru.</translation>
    </message>
    <message>
        <source>OXB Signature verification failed for unknown reason. Code: </source>
        <translation>Ověření podpisu souboru OXB selhalo z neznámého důvodu. Kód: </translation>
    </message>
    <message>
        <source>OXB signature invalid</source>
        <translation>Podpis souboru OXB je neplatný.</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Důvod</translation>
    </message>
    <message>
        <source>The signature of the CMF file is invalid.</source>
        <translation>Podpis souboru CMF je neplatný.</translation>
    </message>
    <message>
        <source>The specified certificate is already stored on the smart card.</source>
        <translation>Zadaný certifikát je již na čipové kartě uložen.</translation>
    </message>
    <message>
        <source>The specified certificate is not a CA certificate.</source>
        <translation>Zadaný certifikát není certifikát CA.</translation>
    </message>
    <message>
        <source>The specified certificate is not a personal certificate.</source>
        <translation>Zadaný certifikát není osobní certifikát.</translation>
    </message>
    <message>
        <source>The specified key pair is already stored on the smart card.</source>
        <translation>Zadaný pár klíčů je již na čipové kartě uložen.</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Neznámá chyba.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Upozornění</translation>
    </message>
    <message>
        <source>Wrong length of the signature.</source>
        <translation>Chybná délka podpisu.</translation>
    </message>
    <message>
        <source>failed_to_open_file</source>
        <translation>Nepodařilo se otevřít soubor</translation>
    </message>
    <message>
        <source>failed_to_read_file</source>
        <translation>Nepodařilo se načíst data ze souboru</translation>
    </message>
</context>
<context>
    <name>CPKIObject</name>
    <message>
        <source>information is not available</source>
        <translation>&lt;i&gt;informace není k dispozici&lt;/i&gt;</translation>
    </message>
</context>
<context>
    <name>CPersonalCert</name>
    <message>
        <source>Card doesn't support Windows logon.</source>
        <translation>Tuto kartu nelze použít pro přihlášení do systému.</translation>
    </message>
    <message>
        <source>Certificate successfully set for Windows logon</source>
        <translation>Certifikát byl úspěšně označen jako výchozí pro přihlášení do systému.</translation>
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
        <translation>Nastavení výchozího certifikátu</translation>
    </message>
</context>
<context>
    <name>CardManager</name>
    <message>
        <source>Card reader &quot;%1&quot; was not found.</source>
        <translation>Čtečka &quot;%1&quot; nebyla nalezena.</translation>
    </message>
    <message>
        <source>Card reader not found</source>
        <translation>Čtečka karet nebyla nalezena</translation>
    </message>
    <message>
        <source>CardNotPresent_message_text.</source>
        <translation>Ve čtečce není vložena karta.</translation>
    </message>
    <message>
        <source>CardNotPresent_message_title</source>
        <translation>Není vložena karta</translation>
    </message>
    <message>
        <source>CardReaderDisconnected_message_text.</source>
        <translation>Čtečka karet byla odpojena.</translation>
    </message>
    <message>
        <source>CardReaderDisconnected_message_title</source>
        <translation>Čtečka karet odpojena</translation>
    </message>
    <message>
        <source>Failed to start diagnostic program. Error: </source>
        <translation>Nepodařilo se spustit diagnostickou aplikaci. Chyba: </translation>
    </message>
    <message>
        <source>InitializeCard_question_text</source>
        <translation>Na kartě dosud není nastaven PIN nebo PUK, chcete je nyní nastavit?</translation>
    </message>
    <message>
        <source>InitializeCard_question_title</source>
        <translation>Inicializace karty</translation>
    </message>
    <message>
        <source>NoReaderFound_message_text</source>
        <translation>Nepodařilo se nalézt žádnou čtečku karet. Prosím zkontrolujte zda je správně připojena a jsou nainstalovány patřičné ovladače.</translation>
    </message>
    <message>
        <source>NoReaderFound_message_title</source>
        <translation>Čtečka karet nenalezena</translation>
    </message>
    <message>
        <source>Unknown card reader</source>
        <translation>Neznámá čtečka karet</translation>
    </message>
    <message>
        <source>UnsupportedCardPresent_message_text.</source>
        <translation>Ve čtečce je vložena nepodporovaná karta.</translation>
    </message>
    <message>
        <source>UnsupportedCardPresent_message_title</source>
        <translation>Karta není podporována</translation>
    </message>
    <message>
        <source>Waiting for the diagnostic application to finish</source>
        <translation>Čeká se na dokončení diagnostiky</translation>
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
        <translation>%1 nevyhovuje pravidlům pro %1</translation>
    </message>
    <message>
        <source>Card doesn't support protected personal repository.</source>
        <translation>Karta nepodporuje zabezpečené osobní úložiště.</translation>
    </message>
    <message>
        <source>Card initialization</source>
        <translation>Inicializace karty</translation>
    </message>
    <message>
        <source>Card was initialized.</source>
        <translation>Karta byla inicializována.</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Změna PINu</translation>
    </message>
    <message>
        <source>Change secure file storage PIN</source>
        <translation>Změna PINu pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>Data downloading from the smart card</source>
        <translation>Načítání dat z čipové karty</translation>
    </message>
    <message>
        <source>Delete cert request</source>
        <translation>Smazání žádosti o certifikát</translation>
    </message>
    <message>
        <source>Delete certificate</source>
        <translation>Smazání certifikátu</translation>
    </message>
    <message>
        <source>Delete data file</source>
        <translation>Smazání souboru</translation>
    </message>
    <message>
        <source>Delete key pair</source>
        <translation>Smazání páru klíčů</translation>
    </message>
    <message>
        <source>Deleting Certificate</source>
        <translation>Mazání certifikátu</translation>
    </message>
    <message>
        <source>Deleting Key Pair</source>
        <translation>Mazání páru klíčů</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Chyba při zpracování certifikátu.</translation>
    </message>
    <message>
        <source>Export cert request</source>
        <translation>Export žádosti o certifikát</translation>
    </message>
    <message>
        <source>Export data file</source>
        <translation>Export souboru</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Nepodařilo se otevřít soubor.</translation>
    </message>
    <message>
        <source>ForcedPinChange</source>
        <translation>Vynucená změna PINu</translation>
    </message>
    <message>
        <source>Import data file</source>
        <translation>Import souboru</translation>
    </message>
    <message>
        <source>Importing Certificate</source>
        <translation>Importování certifikátu</translation>
    </message>
    <message>
        <source>Importing Key Pair</source>
        <translation>Importování páru klíčů</translation>
    </message>
    <message>
        <source>Init PIN for protected repository</source>
        <translation>Inicializace PINu pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>No card chosen.</source>
        <translation>Není vybrána žádná čipová karta.</translation>
    </message>
    <message>
        <source>Operation was canceled.</source>
        <translation>Operace byla zrušena.</translation>
    </message>
    <message>
        <source>PIN for protected repository was initialized.</source>
        <translation>PIN pro zabezpečené úložiště byl inicializován.</translation>
    </message>
    <message>
        <source>PIN or PUK does not conform to policy</source>
        <translation>PIN nebo PUK nevyhovuje pravidlům</translation>
    </message>
    <message>
        <source>PIN was changed.</source>
        <translation>PIN byl změněn.</translation>
    </message>
    <message>
        <source>PIN was unblocked.</source>
        <translation>PIN byl odblokován.</translation>
    </message>
    <message>
        <source>Policy requires PIN change</source>
        <translation>Pravidla vyžadují změnu PINu</translation>
    </message>
    <message>
        <source>Secure file storage PIN was changed.</source>
        <translation>PIN pro zabezpečené úložiště byl změněn.</translation>
    </message>
    <message>
        <source>Secure file storage PIN was unblocked.</source>
        <translation>PIN pro zabezpečené úložiště byl odblokován.</translation>
    </message>
    <message>
        <source>Unblock PIN</source>
        <translation>Odblokování PINu</translation>
    </message>
    <message>
        <source>Unlock secure file storage PIN</source>
        <translation>Odblokování PINu pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>Write to file failed</source>
        <translation>Nepodařilo se zapsat soubor.</translation>
    </message>
    <message>
        <source>deleting certificate request</source>
        <translation>Mazání žádosti o certifikát</translation>
    </message>
    <message>
        <source>deleting container</source>
        <translation>Mazání kontejneru</translation>
    </message>
    <message>
        <source>deleting data file</source>
        <translation>Odstraňování souboru</translation>
    </message>
    <message>
        <source>importing data file</source>
        <translation>Importování souboru</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Application is not initialized.</source>
        <translation>Aplikace není inicializována.</translation>
    </message>
    <message>
        <source>Application was started with incorrect arguments.</source>
        <translation>Aplikace byla spuštěna s chybnými parametry.</translation>
    </message>
    <message>
        <source>Could not load the PKCS #11 library.</source>
        <translation>Knihovnu PKCS #11 se nepodařilo načíst.</translation>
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
        <translation>Chyba při vytváření paměťového BIO z vyrovnávací paměti.</translation>
    </message>
    <message>
        <source>Error while finalizing message digest.</source>
        <translation>Chyba při dokončení otisku zprávy.</translation>
    </message>
    <message>
        <source>Error while reading RSA public key from PEM.</source>
        <translation>Chyba při čtení veřejného klíče RSA z PEM.</translation>
    </message>
    <message>
        <source>Error while updating message digest.</source>
        <translation>Chyba při výpočtu otisku zprávy.</translation>
    </message>
    <message>
        <source>Function name</source>
        <translation>Název funkce</translation>
    </message>
    <message>
        <source>Function was invoked with an invalid argument.</source>
        <translation>Funkce byla volána s neplatným argumentem.</translation>
    </message>
    <message>
        <source>Hash must not be empty.</source>
        <translation>Otisk nesmí být prázdný.</translation>
    </message>
    <message>
        <source>Incorrect PIN.</source>
        <translation>Zadán chybný PIN.</translation>
    </message>
    <message>
        <source>Incorrect PUK.</source>
        <translation>Zadán chybný PUK.</translation>
    </message>
    <message>
        <source>Incorrect Secure Storage PIN.</source>
        <translation>Zadán chybný PIN pro zabezpečené úložiště.</translation>
    </message>
    <message>
        <source>Initialization failed</source>
        <translation>Inicializace selhala</translation>
    </message>
    <message>
        <source>Internal error: attempted to read invalid future</source>
        <translation>Vnitřní chyba: pokus o čtení neplatného výsledku</translation>
    </message>
    <message>
        <source>Internal error: multiply set promise</source>
        <translation>Vnitřní chyba: výsledek nastaven vícekrát</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Zpráva</translation>
    </message>
    <message>
        <source>No card reader selected.</source>
        <translation>Není vybrána žádná čtečka karet.</translation>
    </message>
    <message>
        <source>Operation in the OpenSSL library failed.</source>
        <translation>Operace v knihovně OpenSSL selhala.</translation>
    </message>
    <message>
        <source>PKCS #11 library error</source>
        <translation>Chyba v PKCS #11 knihovně</translation>
    </message>
    <message>
        <source>Parameter name</source>
        <translation>Název parametru</translation>
    </message>
    <message>
        <source>SHA224 is not supported by this version of OpenSSL.</source>
        <translation>Tato verze OpenSSL nepodporuje SHA224.</translation>
    </message>
    <message>
        <source>SHA256 is not supported by this version of OpenSSL.</source>
        <translation>Tato verze OpenSSL nepodporuje SHA256.</translation>
    </message>
    <message>
        <source>SHA384 is not supported by this version of OpenSSL.</source>
        <translation>Tato verze OpenSSL nepodporuje SHA384.</translation>
    </message>
    <message>
        <source>SHA512 is not supported by this version of OpenSSL.</source>
        <translation>Tato verze OpenSSL nepodporuje SHA512.</translation>
    </message>
    <message>
        <source>The argument cannot be NULL</source>
        <translation>Argument nesmí být NULL</translation>
    </message>
    <message>
        <source>The argument does not contain a valid OpenSSL key.</source>
        <translation>Argument neobsahuje platný klíč OpenSSL.</translation>
    </message>
    <message>
        <source>The argument does not identify any valid hash algorithm.</source>
        <translation>Argument neurčuje žádný platný hašovací algoritmus.</translation>
    </message>
    <message>
        <source>The signature length must not be 0.</source>
        <translation>Délka podpisu nesmí být 0.</translation>
    </message>
</context>
<context>
    <name>QelAuditLogWindow</name>
    <message>
        <source>audit_log_content</source>
        <translation>Auditní záznam karty</translation>
    </message>
    <message>
        <source>close</source>
        <translation>ZAVŘÍT</translation>
    </message>
    <message>
        <source>copy_to_clipboard</source>
        <translation>ZKOPÍROVAT DO SCHRÁNKY</translation>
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
        <translation>Opravdu chcete přidat tento certifikát mezi důvěryhodné certifikáty?</translation>
    </message>
    <message>
        <source>addToTrusted_dialog_title</source>
        <translation>Přidat mezi důvěryhodné</translation>
    </message>
    <message>
        <source>add_to_trusted</source>
        <translation>PŘIDAT MEZI DŮVĚRYHODNÉ</translation>
    </message>
    <message>
        <source>add_to_trusted_button_statusBar_hover</source>
        <translation>Přidat certifikát mezi důvěryhodné certifikáty systému</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>Všechny soubory</translation>
    </message>
    <message>
        <source>auth_cert_import</source>
        <translation>IMPORTOVAT CERTIFIKÁT</translation>
    </message>
    <message>
        <source>auth_cert_import_button_statusBar_hover</source>
        <translation>Importovat certifikát certifikační autority na kartu</translation>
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
        <translation>SMAZAT</translation>
    </message>
    <message>
        <source>delete_authCert_dialog_text</source>
        <translation>Opravdu chcete smazat tento certifikát certifikační autority?</translation>
    </message>
    <message>
        <source>delete_authCert_dialog_title</source>
        <translation>Smazat certifikát</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Smazat certifikát z karty</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Zobrazit detail certifikátu</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAT</translation>
    </message>
    <message>
        <source>export_authCert_dialog_title</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložit certifikát do souboru</translation>
    </message>
    <message>
        <source>import_authCert_dialog_title</source>
        <translation>Import certifikátu certifikační autority</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>vydáno pro</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>vydavatel</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>typ klíče</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>sériové číslo</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>platnost</translation>
    </message>
</context>
<context>
    <name>QelCardInfoView</name>
    <message>
        <source>card_app_version</source>
        <translation>verze aplikace</translation>
    </message>
    <message>
        <source>card_holder</source>
        <translation>držitel karty</translation>
    </message>
    <message>
        <source>card_holder_company</source>
        <translation>organizace držitele</translation>
    </message>
    <message>
        <source>card_issue_date</source>
        <translation>datum vydání</translation>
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
        <translation>ZMĚNIT PIN</translation>
    </message>
    <message>
        <source>change_pin_button_statusBar_hover</source>
        <translation>Změnit PIN karty</translation>
    </message>
    <message>
        <source>choose_reader</source>
        <translation>VYBRAT ČTEČKU</translation>
    </message>
    <message>
        <source>choose_reader_button_statusBar_hover</source>
        <translation>Vybrat jinou čtečku karet</translation>
    </message>
    <message>
        <source>free_card_capacity</source>
        <translation>volná kapacita</translation>
    </message>
    <message>
        <source>free_containers</source>
        <translation>volné kontejnery klíčů</translation>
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
        <translation>čtečka</translation>
    </message>
    <message>
        <source>reload_card</source>
        <translation>NAČÍST KARTU ZNOVU</translation>
    </message>
    <message>
        <source>reload_card_button_statusBar_hover</source>
        <translation>Znovu načíst obsah karty</translation>
    </message>
    <message>
        <source>show_audit_log</source>
        <translation>AUDITNÍ ZÁZNAM</translation>
    </message>
    <message>
        <source>show_audit_log_button_statusBar_hover</source>
        <translation>Zobrazit auditní záznam karty</translation>
    </message>
    <message>
        <source>unblock_pin</source>
        <translation>ODBLOKOVAT PIN</translation>
    </message>
    <message>
        <source>unblock_pin_button_statusBar_hover</source>
        <translation>Odblokovat PIN pomocí PUK</translation>
    </message>
    <message>
        <source>user_pin</source>
        <translation>PIN pro zabezpečené úložiště</translation>
    </message>
</context>
<context>
    <name>QelCertDelConfirm</name>
    <message>
        <source>NO</source>
        <translation>NE</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>ANO</translation>
    </message>
    <message>
        <source>certDelConfirm_title</source>
        <translation>Potvrzení odstranění</translation>
    </message>
    <message>
        <source>certDel_question_certAndKey</source>
        <translation>Opravdu chcete odstranit klíč a jeho certifikát?</translation>
    </message>
    <message>
        <source>certDel_question_certOnly</source>
        <translation>Opravdu chcete odstranit certifikát?</translation>
    </message>
    <message>
        <source>certDel_question_key</source>
        <translation>Opravdu chcete odstranit klíč?</translation>
    </message>
    <message>
        <source>certDel_warning_certAndKey</source>
        <translation>&lt;b&gt;Upozornění:&lt;/b&gt; klíč i certifikát budou z karty trvale odstraněny.&lt;br&gt;Dokumenty jimi podepsané zůstávají platné.</translation>
    </message>
    <message>
        <source>certDel_warning_certOnly</source>
        <translation>&lt;b&gt;Upozornění:&lt;/b&gt; certifikát bude z karty trvale odstraněn.&lt;br&gt;Klíč na kartě zůstane.</translation>
    </message>
    <message>
        <source>certDel_warning_key</source>
        <translation>&lt;b&gt;Upozornění:&lt;/b&gt; klíč bude z karty trvale odstraněn.</translation>
    </message>
    <message>
        <source>certValidityCurrent</source>
        <translation>aktuální stav certifikátu</translation>
    </message>
    <message>
        <source>cert_for</source>
        <translation>certifikát pro</translation>
    </message>
    <message>
        <source>cert_not_available</source>
        <translation>certifikát není k dispozici</translation>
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
        <translation>klíč vytvořen</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>kontejner klíče</translation>
    </message>
</context>
<context>
    <name>QelCertDelList</name>
    <message>
        <source>certDel_deleteCert</source>
        <translation>ODSTRANIT CERTIFIKÁT</translation>
    </message>
    <message>
        <source>certDel_deletePair</source>
        <translation>ODSTRANIT KLÍČ</translation>
    </message>
    <message>
        <source>certDel_recommended</source>
        <translation>doporučeno k odstranění</translation>
    </message>
    <message>
        <source>certValidityCurrent</source>
        <translation>aktuální stav certifikátu</translation>
    </message>
    <message>
        <source>cert_for</source>
        <translation>certifikát pro</translation>
    </message>
    <message>
        <source>cert_not_available</source>
        <translation>certifikát není k dispozici</translation>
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
        <translation>klíč vytvořen</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>kontejner klíče</translation>
    </message>
    <message>
        <source>qualified_signature_key</source>
        <translation>klíč pro kvalifikovaný elektronický podpis</translation>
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
        <translation>Průvodce odstraněním klíče a certifikátu</translation>
    </message>
    <message>
        <source>certDel_containers_not_recommended_to_delete</source>
        <translation>Klíče, které nedoporučujeme odstranit</translation>
    </message>
    <message>
        <source>certDel_containers_not_recommended_to_delete_warning</source>
        <translation>&lt;b&gt;Upozornění:&lt;/b&gt; tyto klíče se stále používají.</translation>
    </message>
    <message>
        <source>certDel_containers_recommended_to_delete</source>
        <translation>Klíče doporučené k odstranění</translation>
    </message>
    <message>
        <source>freeEsignRsa2kSlots</source>
        <translation>volná místa pro klíče RSA 2048</translation>
    </message>
    <message>
        <source>freeEsignRsa4kSlots</source>
        <translation>volná místa pro klíče RSA 4096</translation>
    </message>
    <message>
        <source>reader</source>
        <translation>čtečka</translation>
    </message>
    <message>
        <source>switch_to_RSA_2k</source>
        <translation>ZOBRAZIT KLÍČE RSA 2048</translation>
    </message>
    <message>
        <source>switch_to_RSA_4k</source>
        <translation>ZOBRAZIT KLÍČE RSA 4096</translation>
    </message>
</context>
<context>
    <name>QelDataFileView</name>
    <message>
        <source>all_files</source>
        <translation>Všechny soubory</translation>
    </message>
    <message>
        <source>creation_date</source>
        <translation>datum vytvoření</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>SMAZAT</translation>
    </message>
    <message>
        <source>delete_dataFile_dialog_text</source>
        <translation>Opravdu chcete smazat tento soubor?</translation>
    </message>
    <message>
        <source>delete_dataFile_dialog_title</source>
        <translation>Smazat soubor</translation>
    </message>
    <message>
        <source>delete_file_button_statusBar_hover</source>
        <translation>Smazat soubor z karty</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAT</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložit soubor z karty do počítače</translation>
    </message>
    <message>
        <source>export_dataFile_dialog_title</source>
        <translation>Export souboru</translation>
    </message>
    <message>
        <source>file_length</source>
        <translation>velikost souboru</translation>
    </message>
    <message>
        <source>file_name</source>
        <translation>název souboru</translation>
    </message>
</context>
<context>
    <name>QelDialogAbout</name>
    <message>
        <source>CopyrightQel</source>
        <translation>Copyright © Qel a.s. Všechna práva vyhrazena.</translation>
    </message>
    <message>
        <source>FlatIcons</source>
        <translation>Ikony vytvořil Freepik z www.flaticon.com</translation>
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
        <translation>Verze</translation>
    </message>
    <message>
        <source>aboutDialog_title</source>
        <translation>O aplikaci</translation>
    </message>
</context>
<context>
    <name>QelDialogChooseFile</name>
    <message>
        <source>fileDialog_title</source>
        <translation>Vyberte soubor</translation>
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
        <translation>Vyberte čtečku karet</translation>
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
        <translation>Zadejte heslo chránící soukromý klíč</translation>
    </message>
    <message>
        <source>passwordDialog_title</source>
        <translation>Zadejte heslo</translation>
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
        <translation>potvrzovat použití zapamatovaného PINu</translation>
    </message>
    <message>
        <source>EnableLogging</source>
        <translation>povolit logování</translation>
    </message>
    <message>
        <source>EnableUpdate</source>
        <translation>povolit aktualizace programu</translation>
    </message>
    <message>
        <source>LOG</source>
        <translation>LOG</translation>
    </message>
    <message>
        <source>LogDeleteBtn</source>
        <translation>SMAZAT LOG</translation>
    </message>
    <message>
        <source>LogFilePath</source>
        <translation>soubor logu</translation>
    </message>
    <message>
        <source>LogOpenDirBtn</source>
        <translation>OTEVŘÍT SLOŽKU</translation>
    </message>
    <message>
        <source>LogShowBtn</source>
        <translation>ZOBRAZIT LOG</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>běžný</translation>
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
        <translation>PAMĚŤ PINU</translation>
    </message>
    <message>
        <source>Remember checked by default</source>
        <translation>„zapamatovat PIN“ zaškrtnuto předem</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>STORNO</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>AKTUALIZACE</translation>
    </message>
    <message>
        <source>UseLargeVirtualKeyboard</source>
        <translation>velká virtuální klávesnice</translation>
    </message>
    <message>
        <source>UseRandomButtonPlacement</source>
        <translation>náhodné pořadí kláves</translation>
    </message>
    <message>
        <source>UseVirtualKeyboard</source>
        <translation>virtuální klávesnice pro zadání PINu</translation>
    </message>
    <message>
        <source>Validity period</source>
        <translation>doba platnosti PINu (v minutách)</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>Všechny soubory</translation>
    </message>
    <message>
        <source>choose_log_path_dialog_title</source>
        <translation>Vyberte soubor logu</translation>
    </message>
    <message>
        <source>eSign</source>
        <translation>eSign</translation>
    </message>
    <message>
        <source>settingsDialog_title</source>
        <translation>Nastavení</translation>
    </message>
</context>
<context>
    <name>QelDialogWindow</name>
    <message>
        <source>NO</source>
        <translation>NE</translation>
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
        <translation>ANO</translation>
    </message>
</context>
<context>
    <name>QelEmptyView</name>
    <message>
        <source>no_object_selected</source>
        <translation>Není vybrán žádný objekt</translation>
    </message>
</context>
<context>
    <name>QelLanguageToggle</name>
    <message>
        <source>switch_to_czech</source>
        <translation>Přepnout do češtiny</translation>
    </message>
    <message>
        <source>switch_to_english</source>
        <translation>Přepnout do angličtiny</translation>
    </message>
    <message>
        <source>switch_to_slovak</source>
        <translation>Přepnout do slovenštiny</translation>
    </message>
</context>
<context>
    <name>QelLeftColumnToggle</name>
    <message>
        <source>card_info</source>
        <translation>Informace o kartě</translation>
    </message>
    <message>
        <source>card_info_selected_statusbar_text</source>
        <translation>Informace o kartě ve vybrané čtečce</translation>
    </message>
    <message>
        <source>cert_autorities_certs</source>
        <translation>Certifikační autority</translation>
    </message>
    <message>
        <source>cert_autorities_certs_selected_statusbar_text</source>
        <translation>Certifikáty certifikačních autorit uložené na kartě</translation>
    </message>
    <message>
        <source>partner_certs</source>
        <translation>Certifikáty partnerů</translation>
    </message>
    <message>
        <source>partner_certs_selected_statusbar_text</source>
        <translation>Certifikáty partnerů uložené na kartě</translation>
    </message>
    <message>
        <source>personal_certs</source>
        <translation>Osobní certifikáty</translation>
    </message>
    <message>
        <source>personal_certs_selected_statusbar_text</source>
        <translation>Osobní certifikáty a klíče uložené na kartě</translation>
    </message>
    <message>
        <source>pkcs_files</source>
        <translation>Osobní úložiště</translation>
    </message>
    <message>
        <source>pkcs_files_selected_statusbar_text</source>
        <translation>Soubory osobního úložiště karty</translation>
    </message>
    <message>
        <source>secure_files</source>
        <translation>Zabezpečené úložiště</translation>
    </message>
    <message>
        <source>secure_files_selected_statusbar_text</source>
        <translation>Soubory zabezpečeného úložiště karty</translation>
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
        <translation>Aby se logování zapnulo, je nutné aplikaci restartovat.</translation>
    </message>
    <message>
        <source>logEnabledWarningWindow_title</source>
        <translation>Logování</translation>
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
        <translation>O aplikaci</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <source>diagnostic_label</source>
        <translation>Diagnostika</translation>
    </message>
    <message>
        <source>settings_label</source>
        <translation>Nastavení</translation>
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
        <translation>současný PIN</translation>
    </message>
    <message>
        <source>QelChangePinDialog_title</source>
        <translation>Změna PINu</translation>
    </message>
    <message>
        <source>QelSafeStorageChangePinDialog_title</source>
        <translation>Změna PINu pro zabezpečené úložiště</translation>
    </message>
</context>
<context>
    <name>QelPINInitialize</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 nevyhovuje pravidlům pro %1</translation>
    </message>
    <message>
        <source>EnterPin</source>
        <translation>zvolte si PIN</translation>
    </message>
    <message>
        <source>EnterPinAgain</source>
        <translation>PIN znovu</translation>
    </message>
    <message>
        <source>EnterPuk</source>
        <translation>zvolte si PUK</translation>
    </message>
    <message>
        <source>EnterPukAgain</source>
        <translation>PUK znovu</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN has to be from %1 to %2 figures long.</source>
        <translation>PIN musí mít %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>PUK has to be from %1 to %2 figures long.</source>
        <translation>PUK musí mít %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>PinsNotEqual</source>
        <translation>Zadané PINy nejsou stejné!</translation>
    </message>
    <message>
        <source>PuksNotEqual</source>
        <translation>Zadané PUKy nejsou stejné!</translation>
    </message>
    <message>
        <source>QelInitPinAndPukDialog_title</source>
        <translation>Inicializace PIN/PUK</translation>
    </message>
    <message>
        <source>QelInitPinDialog_title</source>
        <translation>Inicializace PINu</translation>
    </message>
    <message>
        <source>QelSafeStorageInitPinDialog_title</source>
        <translation>Inicializace PINu pro zabezpečené úložiště</translation>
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
        <translation>Zadejte PIN</translation>
    </message>
    <message>
        <source>QelSafeStoragePinDialog_title</source>
        <translation>Zadejte PIN pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>QelUnblockPinDialog_title</source>
        <translation>Odblokování PINu</translation>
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
        <translation>Na klávesnici čtečky zadejte současný PIN a poté dvakrát nový PIN.</translation>
    </message>
    <message>
        <source>PINPadChangePin_title</source>
        <translation>Změna PINu</translation>
    </message>
    <message>
        <source>PINPadInitPin_text</source>
        <translation>Na klávesnici čtečky dvakrát zadejte nový PIN.</translation>
    </message>
    <message>
        <source>PINPadInitPin_title</source>
        <translation>Inicializace PINu</translation>
    </message>
    <message>
        <source>PINPadInitPuk_text</source>
        <translation>Na klávesnici čtečky dvakrát zadejte nový PUK.</translation>
    </message>
    <message>
        <source>PINPadInitPuk_title</source>
        <translation>Inicializace PUKu</translation>
    </message>
    <message>
        <source>PINPadInitSecureStoragePin_text</source>
        <translation>Na klávesnici čtečky dvakrát zadejte nový PIN pro zabezpečené úložiště.</translation>
    </message>
    <message>
        <source>PINPadInitSecureStoragePin_title</source>
        <translation>Inicializace PINu pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>PINPadLoginPUK_text</source>
        <translation>Zadejte PUK na klávesnici čtečky.</translation>
    </message>
    <message>
        <source>PINPadLoginPUK_title</source>
        <translation>Zadejte PUK</translation>
    </message>
    <message>
        <source>PINPadLoginSecureStorage_text</source>
        <translation>Zadejte PIN pro zabezpečené úložiště na klávesnici čtečky.</translation>
    </message>
    <message>
        <source>PINPadLoginSecureStorage_title</source>
        <translation>Zadejte PIN pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>PINPadLogin_text</source>
        <translation>Zadejte PIN na klávesnici čtečky.</translation>
    </message>
    <message>
        <source>PINPadLogin_title</source>
        <translation>Zadejte PIN</translation>
    </message>
    <message>
        <source>PINPadUnlockPin_text</source>
        <translation>Na klávesnici čtečky zadejte PUK a poté dvakrát nový PIN.</translation>
    </message>
    <message>
        <source>PINPadUnlockPin_title</source>
        <translation>Odblokování PINu</translation>
    </message>
    <message>
        <source>QelPinDialog_title</source>
        <translation>Zadejte PIN</translation>
    </message>
</context>
<context>
    <name>QelPINUnlock</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 nevyhovuje pravidlům pro %1</translation>
    </message>
    <message>
        <source>%3 has to be from %1 to %2 figures long.</source>
        <translation>%3 musí mít %1 až %2 číslic.</translation>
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
        <translation>nový PIN znovu</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN has to be from %1 to %2 figures long.</source>
        <translation>PIN musí mít %1 až %2 číslic.</translation>
    </message>
    <message>
        <source>PinsNotEqual</source>
        <translation>Zadané nové PINy nejsou stejné!</translation>
    </message>
    <message>
        <source>QelSafeStorageUnblockPinDialog_title</source>
        <translation>Odblokování PINu pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>QelUnblockPinDialog_title</source>
        <translation>Odblokování PINu</translation>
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
        <translation>Všechny soubory</translation>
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
        <translation>SMAZAT</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Smazat certifikát z karty</translation>
    </message>
    <message>
        <source>delete_partnerCert_dialog_text</source>
        <translation>Opravdu chcete smazat tento certifikát partnera?</translation>
    </message>
    <message>
        <source>delete_partnerCert_dialog_title</source>
        <translation>Smazat certifikát</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Zobrazit detail certifikátu</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAT</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložit certifikát do souboru</translation>
    </message>
    <message>
        <source>export_partnerCert_dialog_title</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>import_cert_to_windows</source>
        <translation>REGISTROVAT DO SYSTÉMU</translation>
    </message>
    <message>
        <source>import_cert_to_windows_button_statusBar_hover</source>
        <translation>Registrovat certifikát do úložiště certifikátů systému</translation>
    </message>
    <message>
        <source>import_partnerCert_dialog_title</source>
        <translation>Import certifikátu partnera</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>vydáno pro</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>vydavatel</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>typ klíče</translation>
    </message>
    <message>
        <source>partner_cert_import</source>
        <translation>IMPORTOVAT CERTIFIKÁT</translation>
    </message>
    <message>
        <source>partner_cert_import_button_statusBar_hover</source>
        <translation>Importovat certifikát partnera na kartu</translation>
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
        <translation>platnost</translation>
    </message>
</context>
<context>
    <name>QelPersonalCertView</name>
    <message>
        <source>Certificate Request</source>
        <translation>Žádost o certifikát</translation>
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
        <translation>Všechny soubory</translation>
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
        <translation>klíč vytvořen</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>kontejner klíče</translation>
    </message>
    <message>
        <source>corresponding_cert_name</source>
        <translation>odpovídající certifikát</translation>
    </message>
    <message>
        <source>create_certificate_application_button_label</source>
        <translation>VYTVOŘIT ŽÁDOST</translation>
    </message>
    <message>
        <source>create_certificate_request_button_statusBar_hover</source>
        <translation>Vytvořit žádost o certifikát s novým klíčem na kartě</translation>
    </message>
    <message>
        <source>creation_date</source>
        <translation>datum vytvoření</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>SMAZAT</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Smazat certifikát z karty</translation>
    </message>
    <message>
        <source>delete_container</source>
        <translation>SMAZAT KONTEJNER</translation>
    </message>
    <message>
        <source>delete_container_button_statusBar_hover</source>
        <translation>Smazat kontejner klíče i s obsahem z karty</translation>
    </message>
    <message>
        <source>delete_container_dialog_text</source>
        <translation>Opravdu chcete smazat tento kontejner klíče i s obsahem?</translation>
    </message>
    <message>
        <source>delete_container_dialog_title</source>
        <translation>Smazat kontejner klíče</translation>
    </message>
    <message>
        <source>delete_keyPair_button_statusBar_hover</source>
        <translation>Smazat pár klíčů z karty</translation>
    </message>
    <message>
        <source>delete_keyPair_dialog_text</source>
        <translation>Opravdu chcete smazat tento pár klíčů?</translation>
    </message>
    <message>
        <source>delete_keyPair_dialog_title</source>
        <translation>Smazat pár klíčů</translation>
    </message>
    <message>
        <source>delete_personalCert_dialog_text</source>
        <translation>Opravdu chcete smazat tento osobní certifikát?</translation>
    </message>
    <message>
        <source>delete_personalCert_dialog_title</source>
        <translation>Smazat certifikát</translation>
    </message>
    <message>
        <source>revocate</source>
        <translation>Zneplatnit</translation>
    </message>
    <message>
        <source>revocate_personalCert_dialog_text</source>
        <translation>Opravdu chcete zneplatnit tento osobní certifikát?</translation>
    </message>
    <message>
        <source>revocate_personalCert_dialog_title</source>
        <translation>Zneplatnit certifikát</translation>
    </message>
    <message>
        <source>delete_request_button_statusBar_hover</source>
        <translation>Smazat žádost o certifikát z karty</translation>
    </message>
    <message>
        <source>delete_request_dialog_text</source>
        <translation>Opravdu chcete smazat tuto žádost o certifikát?</translation>
    </message>
    <message>
        <source>delete_request_dialog_title</source>
        <translation>Smazat žádost o certifikát</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Zobrazit detail certifikátu</translation>
    </message>
    <message>
        <source>eSign wizard</source>
        <translation>PRŮVODCE ODSTRANĚNÍM KLÍČŮ</translation>
    </message>
    <message>
        <source>eSign_wizard_button_statusBar_hover</source>
        <translation>Odstranit klíče a certifikáty, které už nejsou potřeba</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORTOVAT</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Uložit certifikát do souboru</translation>
    </message>
    <message>
        <source>export_personalCert_dialog_title</source>
        <translation>Export certifikátu</translation>
    </message>
    <message>
        <source>export_request_button_statusBar_hover</source>
        <translation>Uložit žádost o certifikát do souboru</translation>
    </message>
    <message>
        <source>export_request_dialog_title</source>
        <translation>Export žádosti o certifikát</translation>
    </message>
    <message>
        <source>false</source>
        <translation>ne</translation>
    </message>
    <message>
        <source>import_cert</source>
        <translation>IMPORTOVAT CERTIFIKÁT</translation>
    </message>
    <message>
        <source>import_cert_to_windows</source>
        <translation>REGISTROVAT DO SYSTÉMU</translation>
    </message>
    <message>
        <source>import_cert_to_windows_button_statusBar_hover</source>
        <translation>Registrovat certifikát do úložiště certifikátů systému</translation>
    </message>
    <message>
        <source>import_key+pair</source>
        <translation>IMPORTOVAT PÁR KLÍČŮ</translation>
    </message>
    <message>
        <source>import_keyPair_dialog_title</source>
        <translation>Import páru klíčů</translation>
    </message>
    <message>
        <source>import_keypair_button_statusBar_hover</source>
        <translation>Importovat pár klíčů ze souboru na kartu</translation>
    </message>
    <message>
        <source>import_personalCert_dialog_title</source>
        <translation>Import osobního certifikátu</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>vydáno pro</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>vydavatel</translation>
    </message>
    <message>
        <source>keyPair</source>
        <translation>Pár klíčů</translation>
    </message>
    <message>
        <source>key_origin</source>
        <translation>původ klíče</translation>
    </message>
    <message>
        <source>key_purpose</source>
        <translation>účel klíče</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>typ klíče</translation>
    </message>
    <message>
        <source>personal_cert_import_button_statusBar_hover</source>
        <translation>Importovat osobní certifikát na kartu</translation>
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
        <translation>NASTAVIT PRO PŘIHLÁŠENÍ</translation>
    </message>
    <message>
        <source>set_winlogon_cert_button_statusBar_hover</source>
        <translation>Používat tento certifikát pro přihlášení do systému</translation>
    </message>
    <message>
        <source>true</source>
        <translation>ano</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>platnost</translation>
    </message>
    <message>
        <source>win_logon_default</source>
        <translation>výchozí certifikát pro přihlášení</translation>
    </message>
</context>
<context>
    <name>QelPkcsFileView</name>
    <message>
        <source>all_files</source>
        <translation>Všechny soubory</translation>
    </message>
    <message>
        <source>dataFile_import_button_statusBar_hover</source>
        <translation>Importovat soubor do osobního úložiště karty</translation>
    </message>
    <message>
        <source>import_file</source>
        <translation>IMPORTOVAT SOUBOR</translation>
    </message>
    <message>
        <source>import_file_dialog_title</source>
        <translation>Import souboru</translation>
    </message>
</context>
<context>
    <name>QelRightColumn</name>
    <message>
        <source>auth_cert_detail</source>
        <translation>Certifikát certifikační autority</translation>
    </message>
    <message>
        <source>card_info_detail</source>
        <translation>Informace o kartě</translation>
    </message>
    <message>
        <source>container_detail</source>
        <translation>Kontejner klíče</translation>
    </message>
    <message>
        <source>key_pair_detail</source>
        <translation>Pár klíčů</translation>
    </message>
    <message>
        <source>partner_cert_detail</source>
        <translation>Certifikát partnera</translation>
    </message>
    <message>
        <source>personal_cert_detail</source>
        <translation>Osobní certifikát</translation>
    </message>
    <message>
        <source>pkcs_file_detail</source>
        <translation>Soubor osobního úložiště</translation>
    </message>
    <message>
        <source>request_detail</source>
        <translation>Žádost o certifikát</translation>
    </message>
    <message>
        <source>right_column_title</source>
        <translation>2. detail objektu</translation>
    </message>
    <message>
        <source>secure_file_detail</source>
        <translation>Soubor zabezpečeného úložiště</translation>
    </message>
</context>
<context>
    <name>QelSecureFileView</name>
    <message>
        <source>all_files</source>
        <translation>Všechny soubory</translation>
    </message>
    <message>
        <source>change_userPin</source>
        <translation>ZMĚNIT PIN</translation>
    </message>
    <message>
        <source>change_userPin_button_statusBar_hover</source>
        <translation>Změnit PIN pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>dataFile_protected_import_button_statusBar_hover</source>
        <translation>Importovat soubor do zabezpečeného úložiště karty</translation>
    </message>
    <message>
        <source>import_protected_file</source>
        <translation>IMPORTOVAT SOUBOR</translation>
    </message>
    <message>
        <source>import_protected_file_dialog_title</source>
        <translation>Import souboru do zabezpečeného úložiště</translation>
    </message>
    <message>
        <source>init_userPin</source>
        <translation>INICIALIZOVAT PIN</translation>
    </message>
    <message>
        <source>init_userPin_button_statusBar_hover</source>
        <translation>Nastavit PIN pro zabezpečené úložiště</translation>
    </message>
    <message>
        <source>unblock_userPin</source>
        <translation>ODBLOKOVAT PIN</translation>
    </message>
    <message>
        <source>unblock_userPin_button_statusBar_hover</source>
        <translation>Odblokovat PIN pro zabezpečené úložiště</translation>
    </message>
</context>
<context>
    <name>QelStatusBar</name>
    <message>
        <source>URL_QEL</source>
        <translation>https://www.qel.cz/</translation>
    </message>
    <message>
        <source>go_to_qel_web</source>
        <translation>Přejít na webové stránky Qel</translation>
    </message>
</context>
<context>
    <name>QelTitleBarNoFrame</name>
    <message>
        <source>about_application</source>
        <translation>O aplikaci</translation>
    </message>
    <message>
        <source>diagnostic_label</source>
        <translation>DIAGNOSTIKA</translation>
    </message>
    <message>
        <source>open_settings</source>
        <translation>Otevřít nastavení aplikace</translation>
    </message>
    <message>
        <source>run_diagnostic</source>
        <translation>Spustit diagnostiku karty a čtečky</translation>
    </message>
    <message>
        <source>settings_label</source>
        <translation>NASTAVENÍ</translation>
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
        <translation>Aktualizovat</translation>
    </message>
    <message>
        <source>DownloadError</source>
        <translation>Nepodařilo se stáhnout soubor s aktualizací. Prosím, opakujte později.</translation>
    </message>
    <message>
        <source>NewVersion %1</source>
        <translation>K dispozici je nová verze aplikace Tarnel %1.
Stiskněte tlačítko 'Aktualizovat' pro spuštění aktualizace.</translation>
    </message>
    <message>
        <source>PleaseWait</source>
        <translation>Stahuje se soubor pro aktualizaci, čekejte prosím.</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Storno</translation>
    </message>
    <message>
        <source>updateDialog_title</source>
        <translation>Nová verze aplikace</translation>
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
        <translation>Zadán chybný PIN.</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Přihlášení</translation>
    </message>
    <message>
        <source>Operation was canceled.</source>
        <translation>Operace byla zrušena.</translation>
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
        <translation>Tarnel: správce karty</translation>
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
        <translation>Průvodce odstraněním klíčů</translation>
    </message>
    <message>
        <source>The key was succesfully deleted</source>
        <translation>Klíč byl úspěšně smazán.</translation>
    </message>
</context>
</TS>
