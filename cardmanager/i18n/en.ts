<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>BusyIndicator</name>
    <message>
        <source>Operation in progress</source>
        <translation>Operation in progress</translation>
    </message>
</context>
<context>
    <name>CAWorker</name>
    <message>
        <source>GetCert4CardUrl setting not set</source>
        <translation>The address for looking up certificates online is not set.</translation>
    </message>
</context>
<context>
    <name>CAuthCert</name>
    <message>
        <source>Certificate successfully added to trusted.</source>
        <translation>Certificate successfully added to trusted.</translation>
    </message>
    <message>
        <source>Error while adding certificate to trusted.</source>
        <translation>Error while adding certificate to trusted.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Error while parsing the certificate.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>CCardInfo</name>
    <message>
        <source>OK, remaining attempts: </source>
        <translation>OK, remaining attempts: </translation>
    </message>
    <message>
        <source>pin_count_low</source>
        <translation>Incorrect PIN entered (at least once)</translation>
    </message>
    <message>
        <source>pin_final_try</source>
        <translation>PIN final try remaining</translation>
    </message>
    <message>
        <source>pin_locked</source>
        <translation>PIN is blocked</translation>
    </message>
    <message>
        <source>pin_not_initialized</source>
        <translation>PIN has not been initialised yet</translation>
    </message>
    <message>
        <source>pin_not_present</source>
        <translation>PIN is not present</translation>
    </message>
    <message>
        <source>pin_ok</source>
        <translation>PIN OK</translation>
    </message>
    <message>
        <source>pin_status_unknown</source>
        <translation>PIN status unknown</translation>
    </message>
    <message>
        <source>puk_count_low</source>
        <translation>Incorrect PUK entered (at least once)</translation>
    </message>
    <message>
        <source>puk_final_try</source>
        <translation>PUK final try remaining</translation>
    </message>
    <message>
        <source>puk_locked</source>
        <translation>PUK is blocked</translation>
    </message>
    <message>
        <source>puk_not_initialized</source>
        <translation>PUK has not been initialised yet</translation>
    </message>
    <message>
        <source>puk_not_present</source>
        <translation>PUK is not present</translation>
    </message>
    <message>
        <source>puk_ok</source>
        <translation>PUK OK</translation>
    </message>
    <message>
        <source>puk_status_unknown</source>
        <translation>PUK status unknown</translation>
    </message>
    <message>
        <source>unavailable information</source>
        <translation>&lt;i&gt;information is not available&lt;/i&gt;</translation>
    </message>
    <message>
        <source>user_pin_count_low</source>
        <translation>Incorrect PIN entered (at least once)</translation>
    </message>
    <message>
        <source>user_pin_final_try</source>
        <translation>PIN final try remaining</translation>
    </message>
    <message>
        <source>user_pin_locked</source>
        <translation>PIN for protected repository is blocked</translation>
    </message>
    <message>
        <source>user_pin_not_initialized</source>
        <translation>PIN for the protected repository has not been initialised yet</translation>
    </message>
    <message>
        <source>user_pin_not_present</source>
        <translation>&lt;i&gt;protected repository is not supported on this smart card&lt;/i&gt;</translation>
    </message>
    <message>
        <source>user_pin_ok</source>
        <translation>PIN OK</translation>
    </message>
    <message>
        <source>user_pin_status_unknown</source>
        <translation>PIN status unknown</translation>
    </message>
</context>
<context>
    <name>CCertificate</name>
    <message>
        <source>Can only import X509 certificates</source>
        <translation>Only X.509 certificates can be imported.</translation>
    </message>
    <message>
        <source>Certificate export</source>
        <translation>Certificate export</translation>
    </message>
    <message>
        <source>Certificate registration</source>
        <translation>Registering certificate to Windows</translation>
    </message>
    <message>
        <source>Certificate succesfully exported to file</source>
        <translation>Certificate successfully exported to file</translation>
    </message>
    <message>
        <source>Error in displaying certificate detail.</source>
        <translation>Error in displaying certificate detail.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Error while parsing the certificate.</translation>
    </message>
    <message>
        <source>Export certificate</source>
        <translation>Certificate export</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Failed to open file</translation>
    </message>
    <message>
        <source>Failed to write data to file</source>
        <translation>Failed to write data to file</translation>
    </message>
    <message>
        <source>File type is not supported.</source>
        <translation>File type is not supported.</translation>
    </message>
    <message>
        <source>Registration has been successfully completed.</source>
        <translation>Registration has been successfully completed.</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>bits</translation>
    </message>
    <message>
        <source>from</source>
        <translation>from</translation>
    </message>
    <message>
        <source>qualified_cert</source>
        <translation>qualified certificate</translation>
    </message>
    <message>
        <source>standard_cert</source>
        <translation>standard certificate</translation>
    </message>
    <message>
        <source>to</source>
        <translation>to</translation>
    </message>
</context>
<context>
    <name>CContainer</name>
    <message>
        <source>Deleting Container</source>
        <translation>Deleting Container</translation>
    </message>
    <message>
        <source>new_key_pair</source>
        <translation>New key pair</translation>
    </message>
</context>
<context>
    <name>CDataFile</name>
    <message>
        <source>Cert request export</source>
        <translation>Certificate request export</translation>
    </message>
    <message>
        <source>Certificate request succesfully exported to file</source>
        <translation>Certificate request successfully exported to file</translation>
    </message>
    <message>
        <source>Personal repository file export</source>
        <translation>Personal repository file export</translation>
    </message>
    <message>
        <source>Personal repository file has been saved as</source>
        <translation>The file from the personal repository was saved as</translation>
    </message>
    <message>
        <source>Secured personal repository file export</source>
        <translation>Secured personal repository file export</translation>
    </message>
    <message>
        <source>Secured personal repository file has been saved as</source>
        <translation>The file from the secured personal repository was saved as</translation>
    </message>
    <message>
        <source>unavailable information</source>
        <translation>unavailable information</translation>
    </message>
</context>
<context>
    <name>CKeyCertPair</name>
    <message>
        <source>TODO_keyCertPair_delete</source>
        <translation>Deleting Key Pair</translation>
    </message>
    <message>
        <source>validity_expired</source>
        <translation>certificate has expired</translation>
    </message>
    <message>
        <source>validity_invalidated</source>
        <translation>certificate was revoked</translation>
    </message>
    <message>
        <source>validity_unknown</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>validity_valid</source>
        <translation>valid</translation>
    </message>
</context>
<context>
    <name>CKeyPair</name>
    <message>
        <source>QC</source>
        <translation>QC</translation>
    </message>
    <message>
        <source>SC</source>
        <translation>SC</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>bits</translation>
    </message>
    <message>
        <source>exchange_key</source>
        <translation>Exchange key</translation>
    </message>
    <message>
        <source>key_generated</source>
        <translation>The key was generated in the smart card</translation>
    </message>
    <message>
        <source>key_imported</source>
        <translation>The key was imported into the smart card</translation>
    </message>
    <message>
        <source>key_pair</source>
        <translation>key pair</translation>
    </message>
    <message>
        <source>qualified_signature_key</source>
        <translation>Key for qualified electronic signature</translation>
    </message>
    <message>
        <source>signature_key</source>
        <translation>Signature key</translation>
    </message>
</context>
<context>
    <name>CModel</name>
    <message>
        <source>CA certificate can be imported only from a .cmf or an .oxb file.</source>
        <translation>CA certificate can be imported only from a .cmf or an .oxb file.</translation>
    </message>
    <message>
        <source>CA certificate cannot be imported into partner certificates.</source>
        <translation>CA certificate cannot be imported into partner certificates.</translation>
    </message>
    <message>
        <source>CMF file verification failed.</source>
        <translation>CMF file verification failed.</translation>
    </message>
    <message>
        <source>Cannot find log file.</source>
        <translation>Failed to locate log file.</translation>
    </message>
    <message>
        <source>Certificate import</source>
        <translation>Certificate import</translation>
    </message>
    <message>
        <source>Delete log file failed.</source>
        <translation>Failed to delete the log file.</translation>
    </message>
    <message>
        <source>Delete log file success.</source>
        <translation>Log file deleted.</translation>
    </message>
    <message>
        <source>Desired storage not supported</source>
        <translation>Desired storage is not supported.</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Error while parsing the certificate.</translation>
    </message>
    <message>
        <source>Failed to import data from PFX file.</source>
        <translation>Failed to import data from PFX file.</translation>
    </message>
    <message>
        <source>Failed to import data from PKCS#8 file.</source>
        <translation>Failed to import data from PKCS#8 file.</translation>
    </message>
    <message>
        <source>Failed to import the certificate.</source>
        <translation>Failed to import the certificate.</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Failed to open file</translation>
    </message>
    <message>
        <source>Failed to parse OXB file</source>
        <translation>Failed to parse the OXB file.</translation>
    </message>
    <message>
        <source>The PFX file asks for too much key derivation work and is not imported.</source>
        <translation>The PFX file asks for too much key derivation work and is not imported.</translation>
    </message>
    <message>
        <source>The key file asks for too much key derivation work and is not imported.</source>
        <translation>The key file asks for too much key derivation work and is not imported.</translation>
    </message>
    <message>
        <source>Failed to parse the PFX file.</source>
        <translation>Failed to parse the PFX file.</translation>
    </message>
    <message>
        <source>Failed to parse the certificate from the PFX file.</source>
        <translation>Failed to parse the certificate from the PFX file.</translation>
    </message>
    <message>
        <source>Failed to read file</source>
        <translation>Failed to read data from file</translation>
    </message>
    <message>
        <source>File type not supported.</source>
        <translation>File type is not supported.</translation>
    </message>
    <message>
        <source>Folder not found.</source>
        <translation>Folder not found.</translation>
    </message>
    <message>
        <source>Folder opening failed.</source>
        <translation>Failed to open folder.</translation>
    </message>
    <message>
        <source>Import of this personal certificate is not allowed. Issuer's certificate was not found.</source>
        <translation>Import of this personal certificate is not allowed. Issuer's certificate was not found.</translation>
    </message>
    <message>
        <source>Incorrect password.</source>
        <translation>Incorrect password.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Key pair import</source>
        <translation>Key pair import</translation>
    </message>
    <message>
        <source>Key type is not supported.</source>
        <translation>Key type is not supported. The application supports only RSA keys.</translation>
    </message>
    <message>
        <source>Log file opening failed.</source>
        <translation>Failed to open log file.</translation>
    </message>
    <message>
        <source>Magic number is invalid.</source>
        <translation>Magic number is invalid.</translation>
    </message>
    <message>
        <source>Maximum file size that can be stored is</source>
        <translation>The maximum file size that can be stored in personal repository is</translation>
    </message>
    <message>
        <source>Not enough free space to save the file.</source>
        <translation>There is not enough free space on the card to save the selected file.</translation>
    </message>
    <message>
        <source>OXB Signature verification failed for unknown reason. Code: </source>
        <translation>OXB Signature verification failed for unknown reason. Code: </translation>
    </message>
    <message>
        <source>OXB signature invalid</source>
        <translation>The signature of the OXB file is invalid.</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>The signature of the CMF file is invalid.</source>
        <translation>The signature of the CMF file is invalid.</translation>
    </message>
    <message>
        <source>The specified certificate is already stored on the smart card.</source>
        <translation>The specified certificate is already stored on the smart card.</translation>
    </message>
    <message>
        <source>The specified certificate is not a CA certificate.</source>
        <translation>The specified certificate is not a CA certificate.</translation>
    </message>
    <message>
        <source>The specified certificate is not a personal certificate.</source>
        <translation>The specified certificate is not a personal certificate.</translation>
    </message>
    <message>
        <source>The specified key pair is already stored on the smart card.</source>
        <translation>The specified key pair is already stored on the smart card.</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Wrong length of the signature.</source>
        <translation>Wrong length of the signature.</translation>
    </message>
    <message>
        <source>failed_to_open_file</source>
        <translation>Failed to open file</translation>
    </message>
    <message>
        <source>failed_to_read_file</source>
        <translation>Failed to read data from file</translation>
    </message>
</context>
<context>
    <name>CPKIObject</name>
    <message>
        <source>information is not available</source>
        <translation>&lt;i&gt;information is not available&lt;/i&gt;</translation>
    </message>
</context>
<context>
    <name>CPersonalCert</name>
    <message>
        <source>Card doesn't support Windows logon.</source>
        <translation>This card cannot be used to logon to Windows.</translation>
    </message>
    <message>
        <source>Certificate successfully set for Windows logon</source>
        <translation>The certificate was succesfully marked as the initial one for logon to Windows.</translation>
    </message>
    <message>
        <source>QC</source>
        <translation>QC</translation>
    </message>
    <message>
        <source>SC</source>
        <translation>SC</translation>
    </message>
    <message>
        <source>Set Windows logon certificate</source>
        <translation>Setting of the initial certificate</translation>
    </message>
</context>
<context>
    <name>CardManager</name>
    <message>
        <source>Card reader &quot;%1&quot; was not found.</source>
        <translation>Card reader &quot;%1&quot; was not found.</translation>
    </message>
    <message>
        <source>Card reader not found</source>
        <translation>Card reader not found</translation>
    </message>
    <message>
        <source>CardNotPresent_message_text.</source>
        <translation>No card is inserted in the reader.</translation>
    </message>
    <message>
        <source>CardNotPresent_message_title</source>
        <translation>No card inserted</translation>
    </message>
    <message>
        <source>CardReaderDisconnected_message_text.</source>
        <translation>The card reader has been disconnected.</translation>
    </message>
    <message>
        <source>CardReaderDisconnected_message_title</source>
        <translation>Card reader disconnected</translation>
    </message>
    <message>
        <source>Failed to start diagnostic program. Error: </source>
        <translation>Failed to start the diagnostic application. Error: </translation>
    </message>
    <message>
        <source>InitializeCard_question_text</source>
        <translation>PIN or PUK have not been set up on card, do you want to set it up now?</translation>
    </message>
    <message>
        <source>InitializeCard_question_title</source>
        <translation>Card initialization</translation>
    </message>
    <message>
        <source>NoReaderFound_message_text</source>
        <translation>Unable to find any card reader. Please check connection of the card reader and its driver installation.</translation>
    </message>
    <message>
        <source>NoReaderFound_message_title</source>
        <translation>No Card Reader</translation>
    </message>
    <message>
        <source>Unknown card reader</source>
        <translation>Unknown card reader</translation>
    </message>
    <message>
        <source>UnsupportedCardPresent_message_text.</source>
        <translation>An unsupported card is inserted in the reader.</translation>
    </message>
    <message>
        <source>UnsupportedCardPresent_message_title</source>
        <translation>Card is not supported</translation>
    </message>
    <message>
        <source>Waiting for the diagnostic application to finish</source>
        <translation>Waiting for the diagnostics to complete</translation>
    </message>
</context>
<context>
    <name>CommonDialog</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>PKCSWorker</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 does not conform to %1 policy</translation>
    </message>
    <message>
        <source>Card doesn't support protected personal repository.</source>
        <translation>Card doesn't support protected personal repository.</translation>
    </message>
    <message>
        <source>Card initialization</source>
        <translation>Card initialization</translation>
    </message>
    <message>
        <source>Card was initialized.</source>
        <translation>Card was initialized.</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Change PIN</translation>
    </message>
    <message>
        <source>Change secure file storage PIN</source>
        <translation>Change PIN for protected repository</translation>
    </message>
    <message>
        <source>Data downloading from the smart card</source>
        <translation>Loading data from the smart card</translation>
    </message>
    <message>
        <source>Delete cert request</source>
        <translation>Delete certificate request</translation>
    </message>
    <message>
        <source>Delete certificate</source>
        <translation>Delete certificate</translation>
    </message>
    <message>
        <source>Delete data file</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>Delete key pair</source>
        <translation>Delete key pair</translation>
    </message>
    <message>
        <source>Deleting Certificate</source>
        <translation>Deleting Certificate</translation>
    </message>
    <message>
        <source>Deleting Key Pair</source>
        <translation>Deleting Key Pair</translation>
    </message>
    <message>
        <source>Error while parsing the certificate.</source>
        <translation>Error while parsing the certificate.</translation>
    </message>
    <message>
        <source>Export cert request</source>
        <translation>Export certificate request</translation>
    </message>
    <message>
        <source>Export data file</source>
        <translation>Export file</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Failed to open file.</translation>
    </message>
    <message>
        <source>ForcedPinChange</source>
        <translation>Forced PIN change</translation>
    </message>
    <message>
        <source>Import data file</source>
        <translation>Import file</translation>
    </message>
    <message>
        <source>Importing Certificate</source>
        <translation>Importing Certificate</translation>
    </message>
    <message>
        <source>Importing Key Pair</source>
        <translation>Importing Key Pair</translation>
    </message>
    <message>
        <source>Init PIN for protected repository</source>
        <translation>Initialization of the PIN for protected repository</translation>
    </message>
    <message>
        <source>No card chosen.</source>
        <translation>No smart card selected.</translation>
    </message>
    <message>
        <source>Operation was canceled.</source>
        <translation>The operation was canceled.</translation>
    </message>
    <message>
        <source>PIN for protected repository was initialized.</source>
        <translation>PIN for protected repository was initialized.</translation>
    </message>
    <message>
        <source>PIN or PUK does not conform to policy</source>
        <translation>PIN or PUK does not conform to policy</translation>
    </message>
    <message>
        <source>PIN was changed.</source>
        <translation>PIN was changed.</translation>
    </message>
    <message>
        <source>PIN was unblocked.</source>
        <translation>PIN was unblocked.</translation>
    </message>
    <message>
        <source>Policy requires PIN change</source>
        <translation>Policy requires PIN change</translation>
    </message>
    <message>
        <source>Secure file storage PIN was changed.</source>
        <translation>PIN for protected repository was changed.</translation>
    </message>
    <message>
        <source>Secure file storage PIN was unblocked.</source>
        <translation>PIN for protected repository was unblocked.</translation>
    </message>
    <message>
        <source>Unblock PIN</source>
        <translation>Unblock PIN</translation>
    </message>
    <message>
        <source>Unlock secure file storage PIN</source>
        <translation>Unblock PIN for protected repository</translation>
    </message>
    <message>
        <source>Write to file failed</source>
        <translation>Failed to write file.</translation>
    </message>
    <message>
        <source>deleting certificate request</source>
        <translation>Deleting certificate request</translation>
    </message>
    <message>
        <source>deleting container</source>
        <translation>Deleting Container</translation>
    </message>
    <message>
        <source>deleting data file</source>
        <translation>Removing file</translation>
    </message>
    <message>
        <source>importing data file</source>
        <translation>Importing file</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Application is not initialized.</source>
        <translation>Application is not initialized.</translation>
    </message>
    <message>
        <source>Application was started with incorrect arguments.</source>
        <translation>Application was started with incorrect arguments.</translation>
    </message>
    <message>
        <source>Could not load the PKCS #11 library.</source>
        <translation>Could not load the PKCS #11 library.</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Diagnostic</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>Error number</source>
        <translation>Error number</translation>
    </message>
    <message>
        <source>Error while creating memory BIO from a buffer.</source>
        <translation>Error while creating memory BIO from a buffer.</translation>
    </message>
    <message>
        <source>Error while finalizing message digest.</source>
        <translation>Error while finalizing message digest.</translation>
    </message>
    <message>
        <source>Error while reading RSA public key from PEM.</source>
        <translation>Error while reading RSA public key from PEM.</translation>
    </message>
    <message>
        <source>Error while updating message digest.</source>
        <translation>Error while updating message digest.</translation>
    </message>
    <message>
        <source>Function name</source>
        <translation>Function name</translation>
    </message>
    <message>
        <source>Function was invoked with an invalid argument.</source>
        <translation>Function was invoked with an invalid argument.</translation>
    </message>
    <message>
        <source>Hash must not be empty.</source>
        <translation>Hash must not be empty.</translation>
    </message>
    <message>
        <source>Incorrect PIN.</source>
        <translation>Incorrect PIN entered.</translation>
    </message>
    <message>
        <source>Incorrect PUK.</source>
        <translation>Incorrect PUK entered.</translation>
    </message>
    <message>
        <source>Incorrect Secure Storage PIN.</source>
        <translation>Incorrect PIN for the protected repository entered.</translation>
    </message>
    <message>
        <source>Initialization failed</source>
        <translation>Initialization failed</translation>
    </message>
    <message>
        <source>Internal error: attempted to read invalid future</source>
        <translation>Internal error: attempted to read invalid future</translation>
    </message>
    <message>
        <source>Internal error: multiply set promise</source>
        <translation>Internal error: multiply set promise</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>No card reader selected.</source>
        <translation>No card reader selected.</translation>
    </message>
    <message>
        <source>Operation in the OpenSSL library failed.</source>
        <translation>Operation in the OpenSSL library failed.</translation>
    </message>
    <message>
        <source>PKCS #11 library error</source>
        <translation>PKCS #11 library error</translation>
    </message>
    <message>
        <source>Parameter name</source>
        <translation>Parameter name</translation>
    </message>
    <message>
        <source>SHA224 is not supported by this version of OpenSSL.</source>
        <translation>SHA224 is not supported by this version of OpenSSL.</translation>
    </message>
    <message>
        <source>SHA256 is not supported by this version of OpenSSL.</source>
        <translation>SHA256 is not supported by this version of OpenSSL.</translation>
    </message>
    <message>
        <source>SHA384 is not supported by this version of OpenSSL.</source>
        <translation>SHA384 is not supported by this version of OpenSSL.</translation>
    </message>
    <message>
        <source>SHA512 is not supported by this version of OpenSSL.</source>
        <translation>SHA512 is not supported by this version of OpenSSL.</translation>
    </message>
    <message>
        <source>The argument cannot be NULL</source>
        <translation>The argument cannot be NULL</translation>
    </message>
    <message>
        <source>The argument does not contain a valid OpenSSL key.</source>
        <translation>The argument does not contain a valid OpenSSL key.</translation>
    </message>
    <message>
        <source>The argument does not identify any valid hash algorithm.</source>
        <translation>The argument does not identify any valid hash algorithm.</translation>
    </message>
    <message>
        <source>The signature length must not be 0.</source>
        <translation>The signature length must not be 0.</translation>
    </message>
</context>
<context>
    <name>QelAuditLogWindow</name>
    <message>
        <source>audit_log_content</source>
        <translation>Audit log of the card</translation>
    </message>
    <message>
        <source>close</source>
        <translation>CLOSE</translation>
    </message>
    <message>
        <source>copy_to_clipboard</source>
        <translation>COPY TO CLIPBOARD</translation>
    </message>
</context>
<context>
    <name>QelAuthCertView</name>
    <message>
        <source>Certificate in DER</source>
        <translation>Certificate in DER</translation>
    </message>
    <message>
        <source>Certificate in PEM</source>
        <translation>Certificate in PEM</translation>
    </message>
    <message>
        <source>addToTrusted_dialog_text</source>
        <translation>Do you really want to add this certificate to the trusted certificates?</translation>
    </message>
    <message>
        <source>addToTrusted_dialog_title</source>
        <translation>Add to trusted</translation>
    </message>
    <message>
        <source>add_to_trusted</source>
        <translation>ADD TO TRUSTED</translation>
    </message>
    <message>
        <source>add_to_trusted_button_statusBar_hover</source>
        <translation>Add the certificate to the trusted certificates of the system</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>auth_cert_import</source>
        <translation>IMPORT CERTIFICATE</translation>
    </message>
    <message>
        <source>auth_cert_import_button_statusBar_hover</source>
        <translation>Import a certificate of a certification authority onto the card</translation>
    </message>
    <message>
        <source>certificate</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>certificate_type</source>
        <translation>certificate type</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <source>delete_authCert_dialog_text</source>
        <translation>Do you really want to delete this certificate of a certification authority?</translation>
    </message>
    <message>
        <source>delete_authCert_dialog_title</source>
        <translation>Delete certificate</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Delete the certificate from the card</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Show the detail of the certificate</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORT</translation>
    </message>
    <message>
        <source>export_authCert_dialog_title</source>
        <translation>Export certificate</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Save the certificate to a file</translation>
    </message>
    <message>
        <source>import_authCert_dialog_title</source>
        <translation>Import certificate of a certification authority</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>issued for</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>issuer</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>key type</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>serial number</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>validity</translation>
    </message>
</context>
<context>
    <name>QelCardInfoView</name>
    <message>
        <source>card_app_version</source>
        <translation>application version</translation>
    </message>
    <message>
        <source>card_holder</source>
        <translation>card holder</translation>
    </message>
    <message>
        <source>card_holder_company</source>
        <translation>holder's company</translation>
    </message>
    <message>
        <source>card_issue_date</source>
        <translation>issue date</translation>
    </message>
    <message>
        <source>card_number</source>
        <translation>card number</translation>
    </message>
    <message>
        <source>card_type</source>
        <translation>card type</translation>
    </message>
    <message>
        <source>change_pin</source>
        <translation>CHANGE PIN</translation>
    </message>
    <message>
        <source>change_pin_button_statusBar_hover</source>
        <translation>Change the PIN of the card</translation>
    </message>
    <message>
        <source>choose_reader</source>
        <translation>CHOOSE READER</translation>
    </message>
    <message>
        <source>choose_reader_button_statusBar_hover</source>
        <translation>Choose another card reader</translation>
    </message>
    <message>
        <source>free_card_capacity</source>
        <translation>free capacity</translation>
    </message>
    <message>
        <source>free_containers</source>
        <translation>free key containers</translation>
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
        <translation>reader</translation>
    </message>
    <message>
        <source>reload_card</source>
        <translation>RELOAD CARD</translation>
    </message>
    <message>
        <source>reload_card_button_statusBar_hover</source>
        <translation>Read the contents of the card again</translation>
    </message>
    <message>
        <source>show_audit_log</source>
        <translation>AUDIT LOG</translation>
    </message>
    <message>
        <source>show_audit_log_button_statusBar_hover</source>
        <translation>Show the audit log of the card</translation>
    </message>
    <message>
        <source>unblock_pin</source>
        <translation>UNBLOCK PIN</translation>
    </message>
    <message>
        <source>unblock_pin_button_statusBar_hover</source>
        <translation>Unblock the PIN with the PUK</translation>
    </message>
    <message>
        <source>user_pin</source>
        <translation>PIN for the protected repository</translation>
    </message>
</context>
<context>
    <name>QelCertDelConfirm</name>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>YES</translation>
    </message>
    <message>
        <source>certDelConfirm_title</source>
        <translation>Confirm removal</translation>
    </message>
    <message>
        <source>certDel_question_certAndKey</source>
        <translation>Do you really want to remove the key and its certificate?</translation>
    </message>
    <message>
        <source>certDel_question_certOnly</source>
        <translation>Do you really want to remove the certificate?</translation>
    </message>
    <message>
        <source>certDel_question_key</source>
        <translation>Do you really want to remove the key?</translation>
    </message>
    <message>
        <source>certDel_warning_certAndKey</source>
        <translation>&lt;b&gt;Warning:&lt;/b&gt; the key and the certificate will be removed from the card for good.&lt;br&gt;Documents signed with them stay valid.</translation>
    </message>
    <message>
        <source>certDel_warning_certOnly</source>
        <translation>&lt;b&gt;Warning:&lt;/b&gt; the certificate will be removed from the card for good.&lt;br&gt;The key stays on the card.</translation>
    </message>
    <message>
        <source>certDel_warning_key</source>
        <translation>&lt;b&gt;Warning:&lt;/b&gt; the key will be removed from the card for good.</translation>
    </message>
    <message>
        <source>certValidityCurrent</source>
        <translation>current state of the certificate</translation>
    </message>
    <message>
        <source>cert_for</source>
        <translation>certificate for</translation>
    </message>
    <message>
        <source>cert_not_available</source>
        <translation>certificate is not available</translation>
    </message>
    <message>
        <source>cert_sn</source>
        <translation>certificate serial number</translation>
    </message>
    <message>
        <source>cert_validity_period</source>
        <translation>validity period</translation>
    </message>
    <message>
        <source>containerCreationTime</source>
        <translation>key created</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>key container</translation>
    </message>
</context>
<context>
    <name>QelCertDelList</name>
    <message>
        <source>certDel_deleteCert</source>
        <translation>REMOVE CERTIFICATE</translation>
    </message>
    <message>
        <source>certDel_deletePair</source>
        <translation>REMOVE KEY</translation>
    </message>
    <message>
        <source>certDel_recommended</source>
        <translation>recommended for removal</translation>
    </message>
    <message>
        <source>certValidityCurrent</source>
        <translation>current state of the certificate</translation>
    </message>
    <message>
        <source>cert_for</source>
        <translation>certificate for</translation>
    </message>
    <message>
        <source>cert_not_available</source>
        <translation>certificate is not available</translation>
    </message>
    <message>
        <source>cert_sn</source>
        <translation>certificate serial number</translation>
    </message>
    <message>
        <source>cert_validity_period</source>
        <translation>validity period</translation>
    </message>
    <message>
        <source>containerCreationTime</source>
        <translation>key created</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>key container</translation>
    </message>
    <message>
        <source>qualified_signature_key</source>
        <translation>key for qualified electronic signature</translation>
    </message>
</context>
<context>
    <name>QelCertDelSelect</name>
    <message>
        <source>STORNO</source>
        <translation>CANCEL</translation>
    </message>
    <message>
        <source>card_number</source>
        <translation>card number</translation>
    </message>
    <message>
        <source>certDelSelect_title</source>
        <translation>Key and certificate removal wizard</translation>
    </message>
    <message>
        <source>certDel_containers_not_recommended_to_delete</source>
        <translation>Keys not recommended for removal</translation>
    </message>
    <message>
        <source>certDel_containers_not_recommended_to_delete_warning</source>
        <translation>&lt;b&gt;Warning:&lt;/b&gt; these keys are still in use.</translation>
    </message>
    <message>
        <source>certDel_containers_recommended_to_delete</source>
        <translation>Keys recommended for removal</translation>
    </message>
    <message>
        <source>freeEsignRsa2kSlots</source>
        <translation>free slots for RSA 2048 keys</translation>
    </message>
    <message>
        <source>freeEsignRsa4kSlots</source>
        <translation>free slots for RSA 4096 keys</translation>
    </message>
    <message>
        <source>reader</source>
        <translation>reader</translation>
    </message>
    <message>
        <source>switch_to_RSA_2k</source>
        <translation>SHOW RSA 2048 KEYS</translation>
    </message>
    <message>
        <source>switch_to_RSA_4k</source>
        <translation>SHOW RSA 4096 KEYS</translation>
    </message>
</context>
<context>
    <name>QelDataFileView</name>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>creation_date</source>
        <translation>creation date</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <source>delete_dataFile_dialog_text</source>
        <translation>Do you really want to delete this file?</translation>
    </message>
    <message>
        <source>delete_dataFile_dialog_title</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>delete_file_button_statusBar_hover</source>
        <translation>Delete the file from the card</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORT</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Save the file from the card to the computer</translation>
    </message>
    <message>
        <source>export_dataFile_dialog_title</source>
        <translation>Export file</translation>
    </message>
    <message>
        <source>file_length</source>
        <translation>file size</translation>
    </message>
    <message>
        <source>file_name</source>
        <translation>file name</translation>
    </message>
</context>
<context>
    <name>QelDialogAbout</name>
    <message>
        <source>CopyrightQel</source>
        <translation>Copyright © Qel a.s. All rights reserved.</translation>
    </message>
    <message>
        <source>FlatIcons</source>
        <translation>Icons made by Freepik from www.flaticon.com</translation>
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
        <translation>Version</translation>
    </message>
    <message>
        <source>aboutDialog_title</source>
        <translation>About the application</translation>
    </message>
</context>
<context>
    <name>QelDialogChooseFile</name>
    <message>
        <source>fileDialog_title</source>
        <translation>Choose a file</translation>
    </message>
</context>
<context>
    <name>QelDialogChooseReader</name>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>chooseReaderDialog_title</source>
        <translation>Choose card reader</translation>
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
        <translation>CANCEL</translation>
    </message>
    <message>
        <source>passwordDialog_label</source>
        <translation>Fill the password protecting private key</translation>
    </message>
    <message>
        <source>passwordDialog_title</source>
        <translation>Enter Password</translation>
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
        <translation>confirm use of the cached PIN</translation>
    </message>
    <message>
        <source>EnableLogging</source>
        <translation>enable logging</translation>
    </message>
    <message>
        <source>EnableUpdate</source>
        <translation>enable program updates</translation>
    </message>
    <message>
        <source>LOG</source>
        <translation>LOG</translation>
    </message>
    <message>
        <source>LogDeleteBtn</source>
        <translation>DELETE LOG</translation>
    </message>
    <message>
        <source>LogFilePath</source>
        <translation>log file</translation>
    </message>
    <message>
        <source>LogOpenDirBtn</source>
        <translation>OPEN FOLDER</translation>
    </message>
    <message>
        <source>LogShowBtn</source>
        <translation>SHOW LOG</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>normal</translation>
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
        <translation>PIN CACHE</translation>
    </message>
    <message>
        <source>Remember checked by default</source>
        <translation>&quot;remember PIN&quot; checked by default</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>CANCEL</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>UPDATE</translation>
    </message>
    <message>
        <source>UseLargeVirtualKeyboard</source>
        <translation>large virtual keyboard</translation>
    </message>
    <message>
        <source>UseRandomButtonPlacement</source>
        <translation>random order of the keys</translation>
    </message>
    <message>
        <source>UseVirtualKeyboard</source>
        <translation>virtual keyboard for entering PIN</translation>
    </message>
    <message>
        <source>Validity period</source>
        <translation>PIN validity period (in minutes)</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>choose_log_path_dialog_title</source>
        <translation>Choose the log file</translation>
    </message>
    <message>
        <source>eSign</source>
        <translation>eSign</translation>
    </message>
    <message>
        <source>settingsDialog_title</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>QelDialogWindow</name>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>CANCEL</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>YES</translation>
    </message>
</context>
<context>
    <name>QelEmptyView</name>
    <message>
        <source>no_object_selected</source>
        <translation>No object selected</translation>
    </message>
</context>
<context>
    <name>QelLanguageToggle</name>
    <message>
        <source>switch_to_czech</source>
        <translation>Switch to Czech</translation>
    </message>
    <message>
        <source>switch_to_english</source>
        <translation>Switch to English</translation>
    </message>
    <message>
        <source>switch_to_slovak</source>
        <translation>Switch to Slovak</translation>
    </message>
</context>
<context>
    <name>QelLeftColumnToggle</name>
    <message>
        <source>card_info</source>
        <translation>Card information</translation>
    </message>
    <message>
        <source>card_info_selected_statusbar_text</source>
        <translation>Information about the card in the selected reader</translation>
    </message>
    <message>
        <source>cert_autorities_certs</source>
        <translation>Certification authorities</translation>
    </message>
    <message>
        <source>cert_autorities_certs_selected_statusbar_text</source>
        <translation>Certificates of certification authorities stored on the card</translation>
    </message>
    <message>
        <source>partner_certs</source>
        <translation>Partner certificates</translation>
    </message>
    <message>
        <source>partner_certs_selected_statusbar_text</source>
        <translation>Certificates of partners stored on the card</translation>
    </message>
    <message>
        <source>personal_certs</source>
        <translation>Personal certificates</translation>
    </message>
    <message>
        <source>personal_certs_selected_statusbar_text</source>
        <translation>Personal certificates and keys stored on the card</translation>
    </message>
    <message>
        <source>pkcs_files</source>
        <translation>Personal repository</translation>
    </message>
    <message>
        <source>pkcs_files_selected_statusbar_text</source>
        <translation>Files of the personal repository of the card</translation>
    </message>
    <message>
        <source>secure_files</source>
        <translation>Protected repository</translation>
    </message>
    <message>
        <source>secure_files_selected_statusbar_text</source>
        <translation>Files of the protected repository of the card</translation>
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
        <translation>For logging to be enabled, you have to restart the application.</translation>
    </message>
    <message>
        <source>logEnabledWarningWindow_title</source>
        <translation>Logging</translation>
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
        <translation>About the application</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>diagnostic_label</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>settings_label</source>
        <translation>Settings</translation>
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
        <translation>current PIN</translation>
    </message>
    <message>
        <source>QelChangePinDialog_title</source>
        <translation>PIN change</translation>
    </message>
    <message>
        <source>QelSafeStorageChangePinDialog_title</source>
        <translation>Change of the PIN for the protected repository</translation>
    </message>
</context>
<context>
    <name>QelPINInitialize</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 does not conform to the %1 policy</translation>
    </message>
    <message>
        <source>EnterPin</source>
        <translation>choose your PIN</translation>
    </message>
    <message>
        <source>EnterPinAgain</source>
        <translation>PIN again</translation>
    </message>
    <message>
        <source>EnterPuk</source>
        <translation>choose your PUK</translation>
    </message>
    <message>
        <source>EnterPukAgain</source>
        <translation>PUK again</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN has to be from %1 to %2 figures long.</source>
        <translation>The PIN has to be from %1 to %2 figures long.</translation>
    </message>
    <message>
        <source>PUK has to be from %1 to %2 figures long.</source>
        <translation>The PUK has to be from %1 to %2 figures long.</translation>
    </message>
    <message>
        <source>PinsNotEqual</source>
        <translation>The PIN fields are not equal!</translation>
    </message>
    <message>
        <source>PuksNotEqual</source>
        <translation>The PUK fields are not equal!</translation>
    </message>
    <message>
        <source>QelInitPinAndPukDialog_title</source>
        <translation>PIN/PUK initialization</translation>
    </message>
    <message>
        <source>QelInitPinDialog_title</source>
        <translation>PIN initialization</translation>
    </message>
    <message>
        <source>QelSafeStorageInitPinDialog_title</source>
        <translation>Initialization of the PIN for the protected repository</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>CANCEL</translation>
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
        <translation>Enter PIN</translation>
    </message>
    <message>
        <source>QelSafeStoragePinDialog_title</source>
        <translation>Enter PIN for the protected repository</translation>
    </message>
    <message>
        <source>QelUnblockPinDialog_title</source>
        <translation>Unblock PIN</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>CANCEL</translation>
    </message>
</context>
<context>
    <name>QelPINPadWindow</name>
    <message>
        <source>PINPadChangePin_text</source>
        <translation>At first, type current PIN on the PIN-pad reader. After that, type your new PIN twice.</translation>
    </message>
    <message>
        <source>PINPadChangePin_title</source>
        <translation>PIN Change</translation>
    </message>
    <message>
        <source>PINPadInitPin_text</source>
        <translation>Choose your PIN on the PIN-pad reader</translation>
    </message>
    <message>
        <source>PINPadInitPin_title</source>
        <translation>PIN initialization</translation>
    </message>
    <message>
        <source>PINPadInitPuk_text</source>
        <translation>Choose your PUK on the PIN-pad reader</translation>
    </message>
    <message>
        <source>PINPadInitPuk_title</source>
        <translation>PUK initialization</translation>
    </message>
    <message>
        <source>PINPadInitSecureStoragePin_text</source>
        <translation>Choose your protected repository PIN on the PIN-pad reader</translation>
    </message>
    <message>
        <source>PINPadInitSecureStoragePin_title</source>
        <translation>Protected repository PIN initialization</translation>
    </message>
    <message>
        <source>PINPadLoginPUK_text</source>
        <translation>Type PUK on the PIN-pad reader.</translation>
    </message>
    <message>
        <source>PINPadLoginPUK_title</source>
        <translation>Enter PUK</translation>
    </message>
    <message>
        <source>PINPadLoginSecureStorage_text</source>
        <translation>Type PIN for the protected repository on the PIN-pad reader.</translation>
    </message>
    <message>
        <source>PINPadLoginSecureStorage_title</source>
        <translation>Enter PIN for the protected repository</translation>
    </message>
    <message>
        <source>PINPadLogin_text</source>
        <translation>Type PIN on the PIN-pad reader.</translation>
    </message>
    <message>
        <source>PINPadLogin_title</source>
        <translation>Enter PIN</translation>
    </message>
    <message>
        <source>PINPadUnlockPin_text</source>
        <translation>At first, type the card PUK on the PIN-pad reader. After that, type your new PIN twice.</translation>
    </message>
    <message>
        <source>PINPadUnlockPin_title</source>
        <translation>Unblock PIN</translation>
    </message>
    <message>
        <source>QelPinDialog_title</source>
        <translation>Enter PIN</translation>
    </message>
</context>
<context>
    <name>QelPINUnlock</name>
    <message>
        <source>%1 does not conform to %1 policy</source>
        <translation>%1 does not conform to the %1 policy</translation>
    </message>
    <message>
        <source>%3 has to be from %1 to %2 figures long.</source>
        <translation>%3 has to be from %1 to %2 figures long.</translation>
    </message>
    <message>
        <source>EnterFirstPin</source>
        <translation>PUK</translation>
    </message>
    <message>
        <source>EnterNewPin</source>
        <translation>new PIN</translation>
    </message>
    <message>
        <source>EnterNewPinAgain</source>
        <translation>new PIN again</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PIN has to be from %1 to %2 figures long.</source>
        <translation>The PIN has to be from %1 to %2 figures long.</translation>
    </message>
    <message>
        <source>PinsNotEqual</source>
        <translation>The new PIN fields are not equal!</translation>
    </message>
    <message>
        <source>QelSafeStorageUnblockPinDialog_title</source>
        <translation>Unblock the PIN for the protected repository</translation>
    </message>
    <message>
        <source>QelUnblockPinDialog_title</source>
        <translation>Unblock PIN</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>CANCEL</translation>
    </message>
</context>
<context>
    <name>QelPartnerCertView</name>
    <message>
        <source>Certificate in DER</source>
        <translation>Certificate in DER</translation>
    </message>
    <message>
        <source>Certificate in PEM</source>
        <translation>Certificate in PEM</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>brel_id</source>
        <translation>Brel ID</translation>
    </message>
    <message>
        <source>certificate</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>certificate_type</source>
        <translation>certificate type</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Delete the certificate from the card</translation>
    </message>
    <message>
        <source>delete_partnerCert_dialog_text</source>
        <translation>Do you really want to delete this partner certificate?</translation>
    </message>
    <message>
        <source>delete_partnerCert_dialog_title</source>
        <translation>Delete certificate</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Show the detail of the certificate</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORT</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Save the certificate to a file</translation>
    </message>
    <message>
        <source>export_partnerCert_dialog_title</source>
        <translation>Export certificate</translation>
    </message>
    <message>
        <source>import_cert_to_windows</source>
        <translation>REGISTER IN SYSTEM</translation>
    </message>
    <message>
        <source>import_cert_to_windows_button_statusBar_hover</source>
        <translation>Register the certificate in the certificate store of the system</translation>
    </message>
    <message>
        <source>import_partnerCert_dialog_title</source>
        <translation>Import partner certificate</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>issued for</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>issuer</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>key type</translation>
    </message>
    <message>
        <source>partner_cert_import</source>
        <translation>IMPORT CERTIFICATE</translation>
    </message>
    <message>
        <source>partner_cert_import_button_statusBar_hover</source>
        <translation>Import a partner certificate onto the card</translation>
    </message>
    <message>
        <source>qel_id</source>
        <translation>Qel ID</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>serial number</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>validity</translation>
    </message>
</context>
<context>
    <name>QelPersonalCertView</name>
    <message>
        <source>Certificate Request</source>
        <translation>Certificate request</translation>
    </message>
    <message>
        <source>Certificate in DER</source>
        <translation>Certificate in DER</translation>
    </message>
    <message>
        <source>Certificate in PEM</source>
        <translation>Certificate in PEM</translation>
    </message>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>brel_id</source>
        <translation>Brel ID</translation>
    </message>
    <message>
        <source>certificate</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>certificate_type</source>
        <translation>certificate type</translation>
    </message>
    <message>
        <source>containerCreationTime</source>
        <translation>key created</translation>
    </message>
    <message>
        <source>containerId</source>
        <translation>key container</translation>
    </message>
    <message>
        <source>corresponding_cert_name</source>
        <translation>corresponding certificate</translation>
    </message>
    <message>
        <source>create_certificate_application_button_label</source>
        <translation>CREATE REQUEST</translation>
    </message>
    <message>
        <source>create_certificate_request_button_statusBar_hover</source>
        <translation>Create a certificate request with a new key on the card</translation>
    </message>
    <message>
        <source>creation_date</source>
        <translation>creation date</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <source>delete_cert_button_statusBar_hover</source>
        <translation>Delete the certificate from the card</translation>
    </message>
    <message>
        <source>delete_container</source>
        <translation>DELETE CONTAINER</translation>
    </message>
    <message>
        <source>delete_container_button_statusBar_hover</source>
        <translation>Delete the key container with its contents from the card</translation>
    </message>
    <message>
        <source>delete_container_dialog_text</source>
        <translation>Do you really want to delete this key container with its contents?</translation>
    </message>
    <message>
        <source>delete_container_dialog_title</source>
        <translation>Delete key container</translation>
    </message>
    <message>
        <source>delete_keyPair_button_statusBar_hover</source>
        <translation>Delete the key pair from the card</translation>
    </message>
    <message>
        <source>delete_keyPair_dialog_text</source>
        <translation>Do you really want to delete this key pair?</translation>
    </message>
    <message>
        <source>delete_keyPair_dialog_title</source>
        <translation>Delete key pair</translation>
    </message>
    <message>
        <source>delete_personalCert_dialog_text</source>
        <translation>Do you really want to delete this personal certificate?</translation>
    </message>
    <message>
        <source>delete_personalCert_dialog_title</source>
        <translation>Delete certificate</translation>
    </message>
    <message>
        <source>revocate</source>
        <translation>Revoke</translation>
    </message>
    <message>
        <source>revocate_personalCert_dialog_text</source>
        <translation>Do you really want to revoke this personal certificate?</translation>
    </message>
    <message>
        <source>revocate_personalCert_dialog_title</source>
        <translation>Revoke certificate</translation>
    </message>
    <message>
        <source>delete_request_button_statusBar_hover</source>
        <translation>Delete the certificate request from the card</translation>
    </message>
    <message>
        <source>delete_request_dialog_text</source>
        <translation>Do you really want to delete this certificate request?</translation>
    </message>
    <message>
        <source>delete_request_dialog_title</source>
        <translation>Delete certificate request</translation>
    </message>
    <message>
        <source>detail</source>
        <translation>DETAIL</translation>
    </message>
    <message>
        <source>detail_button_statusBar_hover</source>
        <translation>Show the detail of the certificate</translation>
    </message>
    <message>
        <source>eSign wizard</source>
        <translation>KEY REMOVAL WIZARD</translation>
    </message>
    <message>
        <source>eSign_wizard_button_statusBar_hover</source>
        <translation>Remove keys and certificates that are no longer needed</translation>
    </message>
    <message>
        <source>export</source>
        <translation>EXPORT</translation>
    </message>
    <message>
        <source>export_button_statusBar_hover</source>
        <translation>Save the certificate to a file</translation>
    </message>
    <message>
        <source>export_personalCert_dialog_title</source>
        <translation>Export certificate</translation>
    </message>
    <message>
        <source>export_request_button_statusBar_hover</source>
        <translation>Save the certificate request to a file</translation>
    </message>
    <message>
        <source>export_request_dialog_title</source>
        <translation>Export certificate request</translation>
    </message>
    <message>
        <source>false</source>
        <translation>no</translation>
    </message>
    <message>
        <source>import_cert</source>
        <translation>IMPORT CERTIFICATE</translation>
    </message>
    <message>
        <source>import_cert_to_windows</source>
        <translation>REGISTER IN SYSTEM</translation>
    </message>
    <message>
        <source>import_cert_to_windows_button_statusBar_hover</source>
        <translation>Register the certificate in the certificate store of the system</translation>
    </message>
    <message>
        <source>import_key+pair</source>
        <translation>IMPORT KEY PAIR</translation>
    </message>
    <message>
        <source>import_keyPair_dialog_title</source>
        <translation>Import key pair</translation>
    </message>
    <message>
        <source>import_keypair_button_statusBar_hover</source>
        <translation>Import a key pair from a file onto the card</translation>
    </message>
    <message>
        <source>import_personalCert_dialog_title</source>
        <translation>Import personal certificate</translation>
    </message>
    <message>
        <source>issued_for</source>
        <translation>issued for</translation>
    </message>
    <message>
        <source>issuer</source>
        <translation>issuer</translation>
    </message>
    <message>
        <source>keyPair</source>
        <translation>Key pair</translation>
    </message>
    <message>
        <source>key_origin</source>
        <translation>key origin</translation>
    </message>
    <message>
        <source>key_purpose</source>
        <translation>key purpose</translation>
    </message>
    <message>
        <source>key_type</source>
        <translation>key type</translation>
    </message>
    <message>
        <source>personal_cert_import_button_statusBar_hover</source>
        <translation>Import a personal certificate onto the card</translation>
    </message>
    <message>
        <source>qel_id</source>
        <translation>Qel ID</translation>
    </message>
    <message>
        <source>serial_number</source>
        <translation>serial number</translation>
    </message>
    <message>
        <source>set_winlogon_cert</source>
        <translation>SET FOR LOGON</translation>
    </message>
    <message>
        <source>set_winlogon_cert_button_statusBar_hover</source>
        <translation>Use this certificate for logging on to the system</translation>
    </message>
    <message>
        <source>true</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>validity</translation>
    </message>
    <message>
        <source>win_logon_default</source>
        <translation>initial certificate for logon</translation>
    </message>
</context>
<context>
    <name>QelPkcsFileView</name>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>dataFile_import_button_statusBar_hover</source>
        <translation>Import a file into the personal repository of the card</translation>
    </message>
    <message>
        <source>import_file</source>
        <translation>IMPORT FILE</translation>
    </message>
    <message>
        <source>import_file_dialog_title</source>
        <translation>Import file</translation>
    </message>
</context>
<context>
    <name>QelRightColumn</name>
    <message>
        <source>auth_cert_detail</source>
        <translation>Certificate of a certification authority</translation>
    </message>
    <message>
        <source>card_info_detail</source>
        <translation>Card information</translation>
    </message>
    <message>
        <source>container_detail</source>
        <translation>Key container</translation>
    </message>
    <message>
        <source>key_pair_detail</source>
        <translation>Key pair</translation>
    </message>
    <message>
        <source>partner_cert_detail</source>
        <translation>Partner certificate</translation>
    </message>
    <message>
        <source>personal_cert_detail</source>
        <translation>Personal certificate</translation>
    </message>
    <message>
        <source>pkcs_file_detail</source>
        <translation>File of the personal repository</translation>
    </message>
    <message>
        <source>request_detail</source>
        <translation>Certificate request</translation>
    </message>
    <message>
        <source>right_column_title</source>
        <translation>2. object detail</translation>
    </message>
    <message>
        <source>secure_file_detail</source>
        <translation>File of the protected repository</translation>
    </message>
</context>
<context>
    <name>QelSecureFileView</name>
    <message>
        <source>all_files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>change_userPin</source>
        <translation>CHANGE PIN</translation>
    </message>
    <message>
        <source>change_userPin_button_statusBar_hover</source>
        <translation>Change the PIN for the protected repository</translation>
    </message>
    <message>
        <source>dataFile_protected_import_button_statusBar_hover</source>
        <translation>Import a file into the protected repository of the card</translation>
    </message>
    <message>
        <source>import_protected_file</source>
        <translation>IMPORT FILE</translation>
    </message>
    <message>
        <source>import_protected_file_dialog_title</source>
        <translation>Import file into the protected repository</translation>
    </message>
    <message>
        <source>init_userPin</source>
        <translation>INITIALIZE PIN</translation>
    </message>
    <message>
        <source>init_userPin_button_statusBar_hover</source>
        <translation>Set the PIN for the protected repository</translation>
    </message>
    <message>
        <source>unblock_userPin</source>
        <translation>UNBLOCK PIN</translation>
    </message>
    <message>
        <source>unblock_userPin_button_statusBar_hover</source>
        <translation>Unblock the PIN for the protected repository</translation>
    </message>
</context>
<context>
    <name>QelStatusBar</name>
    <message>
        <source>URL_QEL</source>
        <translation>https://www.qel.cz/en/</translation>
    </message>
    <message>
        <source>go_to_qel_web</source>
        <translation>Go to the web pages of Qel</translation>
    </message>
</context>
<context>
    <name>QelTitleBarNoFrame</name>
    <message>
        <source>about_application</source>
        <translation>About the application</translation>
    </message>
    <message>
        <source>diagnostic_label</source>
        <translation>DIAGNOSTICS</translation>
    </message>
    <message>
        <source>open_settings</source>
        <translation>Open the settings of the application</translation>
    </message>
    <message>
        <source>run_diagnostic</source>
        <translation>Run the diagnostics of the card and reader</translation>
    </message>
    <message>
        <source>settings_label</source>
        <translation>SETTINGS</translation>
    </message>
</context>
<context>
    <name>QelTwoColumnView</name>
    <message>
        <source>left_column_title</source>
        <translation>1. choose object</translation>
    </message>
    <message>
        <source>right_column_title</source>
        <translation>2. object detail</translation>
    </message>
</context>
<context>
    <name>QelUpdateDialog</name>
    <message>
        <source>Aktualizovat</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>DownloadError</source>
        <translation>Failed to download the update. Please try again later.</translation>
    </message>
    <message>
        <source>NewVersion %1</source>
        <translation>A new version of Tarnel %1 is available.
Press the 'Update' button to start the update.</translation>
    </message>
    <message>
        <source>PleaseWait</source>
        <translation>An update file is being downloaded, please wait.</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>updateDialog_title</source>
        <translation>New version of the application</translation>
    </message>
</context>
<context>
    <name>Worker</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Incorrect PIN.</source>
        <translation>Incorrect PIN.</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Operation was canceled.</source>
        <translation>The operation was canceled.</translation>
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
        <translation>Tarnel: the card manager</translation>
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
        <translation>Key removal wizard</translation>
    </message>
    <message>
        <source>The key was succesfully deleted</source>
        <translation>The key was successfully deleted.</translation>
    </message>
</context>
</TS>
