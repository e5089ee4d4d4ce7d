"""A test authority, and the simulated 3.7 card (a test under the pcscd
harness) made ready for an enrolment behind our PKCS#11 module: the
module's settings file Tarnel.ini with the card's keys from the harness's
environment and the key that checks the authority's packages, the
authority's certificate as such a package ("CaCMF"), and the card's PIN
changed from the image's."""
import base64
import os
import struct
import subprocess

IMAGE_PIN = '123456'


def run(command, env, cwd=None):
    return subprocess.run(command, env=env, cwd=cwd, check=True, capture_output=True, text=True)


def make_authority(work, env, name):
    """ca.key and ca.pem of an authority in `work`, and ext.cnf, the
    extensions of the certificates it issues (openssl x509 -req -extfile)."""
    run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
         '-subj', '/CN=' + name, '-days', '3', '-addext', 'basicConstraints=critical,CA:TRUE'], env, work)
    with open(os.path.join(work, 'ext.cnf'), 'w') as f:
        f.write('authorityKeyIdentifier=keyid\nkeyUsage=critical,digitalSignature\n')


def write_settings(env, log_file, cmf_public_der):
    """Tarnel.ini in the machine's program data of `env`."""
    ini = os.path.join(env['QEL_PROGRAMDATA'], 'Qel Tarnel', 'Tarnel.ini')
    os.makedirs(os.path.dirname(ini), exist_ok=True)
    e = os.environ.get
    with open(ini, 'w') as f:
        f.write('[Global]\nLogFile=%s\n[Core]\nConnectTimeout=10000\nStarcos37StaticMacKey=%s\n'
                'Starcos37StaticEncKey=%s\nTerminalSerialNumber=%s\nProofKeyStarcos37=%s\n'
                'ProofKeyStarcos37Esign=%s\n[Pkcs11]\nProtectAuthPath=0\nSignatureKeyType=2\nQelCmfVerificationKey=%s\n'
                % (log_file, e('CARDSIM_37_MAC_KEY', ''), e('CARDSIM_37_ENC_KEY', ''), e('CARDSIM_SN_IFD', ''),
                   e('CARDSIM_PROOF_KEY_37', ''), e('CARDSIM_PROOF_KEY_37_ESIGN', ''),
                   base64.b64encode(cmf_public_der).decode()))


def cmf_package(work, env):
    """The authority's certificate (ca.pem in `work`, also as ca.der there) as a signed package, and
    the public key (DER) that checks it; the signing key is cmf.key."""
    run(['openssl', 'genrsa', '-out', 'cmf.key', '2048'], env, work)
    public = subprocess.run(['openssl', 'pkey', '-in', 'cmf.key', '-pubout', '-outform', 'DER'],
                            cwd=work, env=env, check=True, capture_output=True).stdout
    run(['openssl', 'x509', '-in', 'ca.pem', '-outform', 'DER', '-out', 'ca.der'], env, work)
    run(['openssl', 'dgst', '-sha1', '-sign', 'cmf.key', '-out', 'ca.sig', 'ca.der'], env, work)
    with open(os.path.join(work, 'ca.sig'), 'rb') as f:
        signature = f.read()
    with open(os.path.join(work, 'ca.der'), 'rb') as f:
        der = f.read()
    package = b'QELCMF' + struct.pack('<I', len(signature)) + signature + der
    armoured = '-----BEGIN CMF-----\n' + base64.encodebytes(package).decode() + '-----END CMF-----\n'
    return armoured, public


def pkcs11_tool(module, env, *args):
    """pkcs11-tool over the module: its exit status and output."""
    # pkcs11-tool loads a sanitized build of our module only with the
    # sanitizers' runtime loaded first.
    tool_env = dict(env)
    if os.environ.get('PKCS11_TEST_PRELOAD'):
        tool_env.update(LD_PRELOAD=os.environ['PKCS11_TEST_PRELOAD'],
                        ASAN_OPTIONS='detect_leaks=0:verify_asan_link_order=0')
    done = subprocess.run(['pkcs11-tool', '--module', os.path.abspath(module), *args], env=tool_env,
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def prepare(module, env, work, pin, log_file):
    """The settings and the PIN for an enrolment on the card, the authority's
    certificate (ca.pem in `work`) as the package the host hands over with
    the certificate it installs; the armoured package. Raises when the PIN
    was not changed."""
    armoured, public = cmf_package(work, env)
    write_settings(env, log_file, public)
    status, output = pkcs11_tool(module, env, '--login', '--pin', IMAGE_PIN, '--change-pin', '--new-pin', pin)
    if status != 0:
        raise AssertionError('the card PIN was not changed: ' + output)
    return armoured
