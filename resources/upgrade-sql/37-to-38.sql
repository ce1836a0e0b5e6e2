CREATE TABLE field_logintoken_data (entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id), field_value TEXT NOT NULL);
