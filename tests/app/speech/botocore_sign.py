#!/usr/bin/python3
"""Signs requests with Debian's botocore at fixed times: one JSON line in
({"method", "url", "body_b64", "key", "secret", "region", "time"}), its
Authorization header out."""

import base64
import datetime
import json
import sys

import botocore.auth
import botocore.awsrequest
import botocore.credentials


class FixedClock:
    """Stands in for the datetime module that botocore.auth reads the time from."""

    def __init__(self, moment):
        outer = self

        class Moment(datetime.datetime):
            @classmethod
            def utcnow(cls):
                return outer.moment

            @classmethod
            def now(cls, tz=None):
                return outer.moment.replace(tzinfo=tz) if tz else outer.moment

        self.moment = moment
        self.datetime = Moment
        self.timezone = datetime.timezone
        self.timedelta = datetime.timedelta


for line in sys.stdin:
    request = json.loads(line)
    moment = datetime.datetime.strptime(request["time"], "%Y%m%dT%H%M%SZ")
    botocore.auth.datetime = FixedClock(moment)
    body = base64.b64decode(request["body_b64"])
    headers = {"Content-Type": "application/json"} if body else {}
    signed = botocore.awsrequest.AWSRequest(method=request["method"], url=request["url"],
                                            data=body, headers=headers)
    credentials = botocore.credentials.Credentials(request["key"], request["secret"])
    botocore.auth.SigV4Auth(credentials, "polly", request["region"]).add_auth(signed)
    print(signed.headers["Authorization"])
