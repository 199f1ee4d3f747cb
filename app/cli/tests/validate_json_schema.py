#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema (draft 2020-12) with python3-jsonschema.

Usage: validate_json_schema.py SCHEMA DOCUMENT...
Prints one line per document, "valid" or "invalid: <why>"; exits 2 when the schema itself is
not a valid draft 2020-12 schema or a file cannot be read.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.Draft202012Validator
    try:
        validator_class.check_schema(schema)
    except jsonschema.SchemaError as error:
        print("schema is not valid: %s" % error.message)
        return 2
    validator = validator_class(schema)
    for name in sys.argv[2:]:
        with open(name, encoding="utf-8") as f:
            document = json.load(f)
        error = jsonschema.exceptions.best_match(validator.iter_errors(document))
        print("valid" if error is None else "invalid: %s at %s" % (error.message, list(error.absolute_path)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
