#!/usr/bin/env python3
"""ElevenLabs, Azure AI Speech and Amazon Polly as local fakes.

The scripted HTTPS server of tests/http, with each service's own checks in
front of the script: the xi-api-key and Ocp-Apim-Subscription-Key headers,
and Polly's Signature Version 4 recomputed from the request as received.
Refusals come in each service's shape. What the script does not answer,
the service answers from the script's data:

  "accounts": {"elevenlabs": [keys], "azure": [keys], "polly": {id: secret}}
  "voice_pages": {provider: {token: page}}  the page for a page token ("" first)
  "audio": path of the MP3 that synthesis requests get

Run as "fake_providers.py sign" it reads requests as JSON lines
({"method", "target", "headers", "body_b64", "secret"}) and prints the
signature this checker computes for each.
"""

import base64
import datetime
import hashlib
import hmac
import json
import os
import re
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "http"))
import scripted_server  # noqa: E402
from scripted_server import Answer  # noqa: E402

ELEVENLABS = "api.elevenlabs.io"
AZURE = re.compile(r"^([a-z0-9-]+)\.tts\.speech\.microsoft\.com$")
POLLY = re.compile(r"^polly\.([a-z0-9-]+)\.amazonaws\.com$")


def header(request, name):
    for key, value in request["headers"]:
        if key.lower() == name:
            return value
    return None


def json_answer(status, value, headers=()):
    return Answer(status, [("Content-Type", "application/json")] + list(headers),
                  json.dumps(value).encode())


# --- Signature Version 4, recomputed from the request as it arrived --------

def canonical_query(query):
    pairs = []
    for piece in query.split("&"):
        if not piece:
            continue
        name, _, value = piece.partition("=")
        decode = lambda text: urllib.parse.unquote_to_bytes(text.replace("+", " "))
        encode = lambda data: urllib.parse.quote_from_bytes(data, safe="-_.~")
        pairs.append((encode(decode(name)), encode(decode(value))))
    return "&".join(f"{name}={value}" for name, value in sorted(pairs))


def signing_key(secret, date, region, service):
    key = ("AWS4" + secret).encode()
    for part in (date, region, service, "aws4_request"):
        key = hmac.new(key, part.encode(), hashlib.sha256).digest()
    return key


def signature_of(method, target, headers, body, secret, signed, scope):
    path, _, query = target.partition("?")
    values = {name.lower(): " ".join(value.split()) for name, value in headers}
    canonical_headers = "".join(f"{name}:{values.get(name, '')}\n" for name in signed)
    canonical = "\n".join([method, path, canonical_query(query), canonical_headers,
                           ";".join(signed), hashlib.sha256(body).hexdigest()])
    date, region, service, _ = scope.split("/")
    to_sign = "\n".join(["AWS4-HMAC-SHA256", values.get("x-amz-date", ""), scope,
                         hashlib.sha256(canonical.encode()).hexdigest()])
    return hmac.new(signing_key(secret, date, region, service), to_sign.encode(),
                    hashlib.sha256).hexdigest()


AUTHORIZATION = re.compile(r"^AWS4-HMAC-SHA256 Credential=([^/,]+)/([^,]+), "
                           r"SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$")


def polly_refusal(request, region, accounts):
    def refuse(status, kind, message):
        return json_answer(status, {"message": message}, [("x-amzn-ErrorType", kind + ":http://internal.amazon.com/coral/com.amazon.coral.service/")])

    authorization = header(request, "authorization")
    if authorization is None:
        return refuse(403, "MissingAuthenticationTokenException", "Missing Authentication Token")
    match = AUTHORIZATION.match(authorization)
    if not match:
        return refuse(403, "IncompleteSignatureException", "Authorization header requires 'Credential' parameter.")
    key, scope, signed, signature = match.groups()
    date = header(request, "x-amz-date") or ""
    if key not in accounts:
        return refuse(403, "UnrecognizedClientException", "The security token included in the request is invalid.")
    if scope != f"{date[:8]}/{region}/polly/aws4_request":
        return refuse(403, "InvalidSignatureException", "Credential should be scoped to a valid region.")
    try:
        sent = datetime.datetime.strptime(date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        return refuse(400, "IncompleteSignatureException", "Date must be in ISO-8601 'basic format'.")
    now = datetime.datetime.now(datetime.timezone.utc)
    if abs((now - sent).total_seconds()) > 300:
        return refuse(403, "InvalidSignatureException",
                      f"Signature expired: {date} is now earlier than "
                      f"{(now - datetime.timedelta(minutes=5)).strftime('%Y%m%dT%H%M%SZ')} "
                      f"({now.strftime('%Y%m%dT%H%M%SZ')} - 5 min.)")
    expected = signature_of(request["method"], request["target"], request["headers"],
                            request["raw_body"], accounts[key], signed.split(";"), scope)
    if not hmac.compare_digest(expected, signature):
        return refuse(403, "InvalidSignatureException",
                      "The request signature we calculated does not match the signature you "
                      "provided. Check your AWS Secret Access Key and signing method.")
    return None


# --- The services -------------------------------------------------------

class FakeProviders(scripted_server.ScriptedServer):
    def refusal(self, request, script):
        accounts = script.get("accounts", {})
        host = request["host"]
        if host == ELEVENLABS:
            if header(request, "xi-api-key") not in accounts.get("elevenlabs", []):
                return json_answer(401, {"detail": {"status": "invalid_api_key",
                                                    "message": "Invalid API key"}})
        elif AZURE.match(host):
            if header(request, "ocp-apim-subscription-key") not in accounts.get("azure", []):
                return Answer(401, [], b"")
        elif POLLY.match(host):
            return polly_refusal(request, POLLY.match(host).group(1), accounts.get("polly", {}))
        return None

    def default_answer(self, request, script):
        host, method, path = request["host"], request["method"], request["path"]
        query = urllib.parse.parse_qs(request["query"], keep_blank_values=True)
        pages = script.get("voice_pages", {})
        if host == ELEVENLABS:
            if method == "GET" and path == "/v2/voices":
                return self.page(pages.get("elevenlabs", {}), query.get("next_page_token", [""])[0])
            if method == "POST" and path.startswith("/v1/text-to-speech/"):
                body = self.json_body(request)
                if not isinstance(body, dict) or not isinstance(body.get("text"), str):
                    return json_answer(422, {"detail": [{"msg": "Field required", "loc": ["body", "text"]}]})
                return self.audio(script)
        elif AZURE.match(host):
            if method == "GET" and path == "/cognitiveservices/voices/list":
                return self.page(pages.get("azure", {}), "")
            if method == "POST" and path == "/cognitiveservices/v1":
                if header(request, "x-microsoft-outputformat") is None or not (request["body"] or "").startswith("<speak"):
                    return Answer(400, [], b"Invalid SSML or output format")
                return self.audio(script)
        elif POLLY.match(host):
            if method == "GET" and path == "/v1/voices":
                return self.page(pages.get("polly", {}), query.get("NextToken", [""])[0])
            if method == "POST" and path == "/v1/speech":
                body = self.json_body(request)
                if not isinstance(body, dict) or not all(isinstance(body.get(name), str) for name in ("Text", "VoiceId", "OutputFormat")):
                    return json_answer(400, {"message": "Invalid request"}, [("x-amzn-ErrorType", "ValidationException")])
                return self.audio(script)
        return Answer(404, [("Content-Type", "text/plain")], b"Not Found")

    @staticmethod
    def json_body(request):
        try:
            return json.loads(request["raw_body"])
        except ValueError:
            return None

    @staticmethod
    def page(pages, token):
        if token not in pages:
            return json_answer(400, {"message": "Invalid page token"})
        return json_answer(200, pages[token])

    @staticmethod
    def audio(script):
        with open(script["audio"], "rb") as file:
            return Answer(200, [("Content-Type", "audio/mpeg")], file.read())


def sign_lines():
    for line in sys.stdin:
        request = json.loads(line)
        authorization = AUTHORIZATION.match(request["authorization"])
        _, scope, signed, _ = authorization.groups()
        headers = list(request["headers"].items())
        print(signature_of(request["method"], request["target"], headers,
                           base64.b64decode(request["body_b64"]), request["secret"],
                           signed.split(";"), scope))


if __name__ == "__main__":
    if sys.argv[1:] == ["sign"]:
        sign_lines()
    else:
        scripted_server.serve(FakeProviders)
