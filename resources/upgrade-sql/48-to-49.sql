CREATE TABLE cache_ical_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL, field_time TIMESTAMP NOT NULL);
