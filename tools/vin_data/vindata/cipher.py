"""The asset cipher: AES-128 in counter mode, PKCS#7 padding, Base64 text."""

import base64
import subprocess

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


class AssetCipher:
    def __init__(self, key_hex, iv_hex):
        self.key = bytes.fromhex(key_hex)
        self.iv = bytes.fromhex(iv_hex)
        if len(self.key) != 16 or len(self.iv) != 16:
            raise ValueError("the asset key and IV must be 16 bytes (32 hex digits) each")
        self._cipher = Cipher(algorithms.AES(self.key), modes.CTR(self.iv))

    @staticmethod
    def _pad(data):
        n = 16 - len(data) % 16
        return data + bytes([n]) * n

    def encrypt_bytes(self, data):
        enc = self._cipher.encryptor()
        return enc.update(self._pad(data)) + enc.finalize()

    def encrypt_text(self, text):
        """Plain text -> Base64 of the ciphertext, as the asset files hold it."""
        return base64.b64encode(self.encrypt_bytes(text.encode("utf-8"))).decode("ascii")

    def decrypt_text(self, b64):
        dec = self._cipher.decryptor()
        data = dec.update(base64.b64decode(b64)) + dec.finalize()
        n = data[-1]
        if not 1 <= n <= 16 or data[-n:] != bytes([n]) * n:
            raise ValueError("bad padding")
        return data[:-n].decode("utf-8", errors="replace")

    def check_against_openssl(self, sample="children_left"):
        """Enciphers a sample with the openssl command line and compares."""
        padded = self._pad(sample.encode("utf-8"))
        out = subprocess.run(
            ["openssl", "enc", "-aes-128-ctr", "-K", self.key.hex(), "-iv", self.iv.hex(),
             "-nopad"], input=padded, capture_output=True, check=True).stdout
        mine = self.encrypt_bytes(sample.encode("utf-8"))
        if out != mine:
            raise RuntimeError("cipher differs from openssl enc -aes-128-ctr")
        return base64.b64encode(out).decode("ascii")
