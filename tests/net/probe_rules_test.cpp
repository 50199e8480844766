// The probe's own rules (filled in next).
