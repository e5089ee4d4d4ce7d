// libQelSigner.so in the stand-in COM host: registration, creation by
// CLSID, interfaces and unloading.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "RegistrySandbox.h"
#include "platform/DynamicLibraryLoader.h"
#include "platform/com/ComRegistration.h"
#include "platform/com/TypeInfo.h"
#include "signer/CSigner.h"

using namespace qelcom;

namespace {

// Every key and value of HKEY_CLASSES_ROOT, one line each, as python reads
// the registry file.
std::string DumpClassesRoot(const RegistrySandbox& sandbox) {
    const std::string file = sandbox.Dir() / "programdata/qel-registry/HKEY_CLASSES_ROOT.json";
    const std::string script =
        "import json,sys\n"
        "def walk(k,p):\n"
        "  print(p)\n"
        "  for n,v in sorted(k.get('values',{}).items()):\n"
        "    d=bytes.fromhex(v['data'])\n"
        "    print(p+' ['+n+']='+(d.decode('utf-16-le').rstrip('\\0') if v['type']==1 else d.hex()))\n"
        "  for n,s in sorted(k.get('keys',{}).items()): walk(s,p+'\\\\'+n)\n"
        "try: walk(json.load(open(sys.argv[1])),'HKCR')\n"
        "except FileNotFoundError: print('HKCR')\n";
    TestSupport::WriteText(sandbox.Dir() / "dump.py", script);
    std::string command = "python3 " + (sandbox.Dir() / "dump.py") + " " + file;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    return out;
}

struct Module {
    qelwin::LibraryHandle handle = qelwin::LoadLibraryFile(QEL_SIGNER_MODULE);
    template <class F>
    F Get(const char* name) {
        return reinterpret_cast<F>(qelwin::LibrarySymbol(handle, name));
    }
};

const std::string kClsid = "{1AE23F24-D3E4-4C57-8468-6618B9B8B70F}";

} // namespace

TEST(SignerComServer, RegistrationCreationAndUnload) {
    RegistrySandbox sandbox;
    Module module;
    ASSERT_NE(module.handle, nullptr);
    auto registerServer = module.Get<DllRegisterServerFn>("DllRegisterServer");
    auto unregisterServer = module.Get<DllRegisterServerFn>("DllUnregisterServer");
    auto canUnload = module.Get<DllCanUnloadNowFn>("DllCanUnloadNow");
    auto getClassObject = module.Get<DllGetClassObjectFn>("DllGetClassObject");
    ASSERT_TRUE(registerServer && unregisterServer && canUnload && getClassObject);

    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(registerServer(), S_OK);
    const std::string expected =
        "HKCR\n"
        "HKCR\\CLSID\n"
        "HKCR\\CLSID\\" + kClsid + "\n"
        "HKCR\\CLSID\\" + kClsid + " []=QelSign Class\n"
        "HKCR\\CLSID\\" + kClsid + "\\Implemented Categories\n"
        "HKCR\\CLSID\\" + kClsid + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}\n"
        "HKCR\\CLSID\\" + kClsid + "\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}\n"
        "HKCR\\CLSID\\" + kClsid + "\\InprocServer32\n"
        "HKCR\\CLSID\\" + kClsid + "\\InprocServer32 []=" QEL_SIGNER_MODULE "\n"
        "HKCR\\CLSID\\" + kClsid + "\\InprocServer32 [ThreadingModel]=Apartment\n"
        "HKCR\\CLSID\\" + kClsid + "\\ProgID\n"
        "HKCR\\CLSID\\" + kClsid + "\\ProgID []=QelSign.QelSign.1.0\n"
        "HKCR\\CLSID\\" + kClsid + "\\Programmable\n"
        "HKCR\\CLSID\\" + kClsid + "\\TypeLib\n"
        "HKCR\\CLSID\\" + kClsid + "\\TypeLib []={C9CA7820-9929-4997-A1BC-B7D5057140A0}\n"
        "HKCR\\CLSID\\" + kClsid + "\\VersionIndependentProgID\n"
        "HKCR\\CLSID\\" + kClsid + "\\VersionIndependentProgID []=QelSign.QelSign\n"
        "HKCR\\QelSign.QelSign\n"
        "HKCR\\QelSign.QelSign []=QelSign Class\n"
        "HKCR\\QelSign.QelSign\\CLSID\n"
        "HKCR\\QelSign.QelSign\\CLSID []=" + kClsid + "\n"
        "HKCR\\QelSign.QelSign\\CurVer\n"
        "HKCR\\QelSign.QelSign\\CurVer []=QelSign.QelSign.1.0\n"
        "HKCR\\QelSign.QelSign.1.0\n"
        "HKCR\\QelSign.QelSign.1.0 []=QelSign Class\n"
        "HKCR\\QelSign.QelSign.1.0\\CLSID\n"
        "HKCR\\QelSign.QelSign.1.0\\CLSID []=" + kClsid + "\n"
        "HKCR\\TypeLib\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c []=QelSign 1.92\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c\\0\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c\\0\\linux64\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c\\0\\linux64 []=" QEL_SIGNER_MODULE "\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c\\FLAGS\n"
        "HKCR\\TypeLib\\{C9CA7820-9929-4997-A1BC-B7D5057140A0}\\1.5c\\FLAGS []=0\n";
    EXPECT_EQ(DumpClassesRoot(sandbox), expected);

    // Created by CLSID through the registered library.
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Signer, nullptr, IID_ISigner, &object), E_NOINTERFACE);
    ASSERT_EQ(CoCreateInstance(CLSID_Signer, nullptr, IID_IDispatch, &object), S_OK);
    auto* signer = static_cast<IUnknown*>(object);
    void* asUnknown = nullptr;
    void* asDispatch = nullptr;
    void* asOle = nullptr;
    void* asSite = reinterpret_cast<void*>(1);
    EXPECT_EQ(signer->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    EXPECT_EQ(signer->QueryInterface(IID_IDispatch, &asDispatch), S_OK);
    EXPECT_EQ(signer->QueryInterface(IID_IOleObject, &asOle), S_OK);
    EXPECT_EQ(signer->QueryInterface(IID_IObjectWithSite, &asSite), E_NOINTERFACE);
    EXPECT_EQ(asSite, nullptr);
    EXPECT_EQ(asUnknown, object);
    EXPECT_EQ(asDispatch, object);
    EXPECT_NE(asOle, object);
    // Late-bound callers learn the interface from its type information.
    ITypeInfo* info = nullptr;
    ASSERT_EQ(static_cast<IDispatch*>(asDispatch)->GetTypeInfo(0, 0x409, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_ISigner);
    info->ReleaseTypeAttr(attributes);
    info->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    for (int i = 0; i < 3; ++i)
        signer->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(signer->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);

    void* factory = nullptr;
    EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
    ASSERT_EQ(getClassObject(CLSID_Signer, IID_IClassFactory, &factory), S_OK);
    auto* classFactory = static_cast<IClassFactory*>(factory);
    classFactory->LockServer(1);
    EXPECT_EQ(canUnload(), S_FALSE);
    classFactory->LockServer(0);
    EXPECT_EQ(canUnload(), S_OK);
    classFactory->Release();

    EXPECT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(DumpClassesRoot(sandbox), "HKCR\nHKCR\\CLSID\n");
    void* gone = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Signer, nullptr, IID_ISigner, &gone), REGDB_E_CLASSNOTREG);
}

TEST(SignerComServer, GuidTexts) {
    GUID parsed{};
    ASSERT_TRUE(GuidFromString("{1ae23f24-d3e4-4c57-8468-6618b9b8b70f}", parsed));
    EXPECT_EQ(parsed, CLSID_Signer);
    EXPECT_EQ(GuidToString(parsed), kClsid);
    for (const char* bad : {"", "1AE23F24-D3E4-4C57-8468-6618B9B8B70F", "{1AE23F24-D3E4-4C57-8468-6618B9B8B70G}",
                            "{1AE23F24-D3E4-4C57-8468+6618B9B8B70F}"})
        EXPECT_FALSE(GuidFromString(bad, parsed)) << bad;
}
