// The tuning page's script.
"use strict";
